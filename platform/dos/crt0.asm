; Start-up code of the DOS program. DOS loads the image so that CS = SS = the
; PSP's segment and IP = 100h, as for a .COM program: code, data, .bss and the
; stack share that one 64 KiB segment.
;
; The compiler's 16-bit output uses 32-bit registers and addressing, so before
; anything else the processor is checked with plain 8086 instructions; an older
; one than a 386 gets a one-line message and exit code 1.

bits 16

extern main, platform_start, platform_end
extern __bss_start, __bss_end
extern __init_array_start, __init_array_end

section .start progbits alloc exec nowrite align=1

global _start
_start:
        ; 8086/8088/80186: flag bits 12-15 always read as 1.
        pushf
        pop     ax
        mov     cx, ax
        and     ax, 0x0FFF
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0xF000
        cmp     ax, 0xF000
        je      .too_old
        ; 80286 in real mode: bits 12-14 cannot be set.
        mov     ax, cx
        or      ax, 0x7000
        push    ax
        popf
        pushf
        pop     ax
        push    cx
        popf
        test    ax, 0x7000
        jz      .too_old

        ; A 386 or later: one segment for everything, the stack at its top with
        ; the upper half of ESP zero.
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        cli
        mov     ss, ax
        mov     esp, 0xFFFC
        sti
        cld
        xor     ebp, ebp

        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        xor     al, al
        rep stosb

        ; Constructors of static objects, if the compiler emitted any.
        mov     si, __init_array_start
.next_constructor:
        cmp     si, __init_array_end
        jae     .run
        mov     eax, [si]
        o32 call eax
        add     si, 4
        jmp     .next_constructor

.run:
        call    dword platform_start
        call    dword main
        push    eax
        call    dword platform_end
        pop     eax
        ; Exit with main's result in AL. DOS puts back the Ctrl+Break and
        ; critical-error vectors that it kept in the PSP when it loaded us.
        mov     ah, 0x4C
        int     0x21

.too_old:
        mov     dx, too_old_message
        mov     ah, 0x09
        int     0x21
        mov     ax, 0x4C01
        int     0x21

too_old_message:
        db      "This program needs an 80386 processor or later.", 13, 10, "$"

; The program's own handlers of DOS's critical-error (24h) and Ctrl+Break (23h)
; interrupts, which platform_start installs. Each counts its calls.
;
; A critical error (a drive that is not ready, a sector that cannot be read or
; written) answers Fail: the DOS call returns with an error, which the program
; handles as any other failed call, instead of DOS writing "Abort, Retry,
; Fail?" over the picture and waiting for a key.
global critical_error_handler, break_handler, critical_errors, breaks
critical_error_handler:
        inc     word [cs:critical_errors]
        mov     al, 3
        iret

; Ctrl+Break and Ctrl+C are ignored: returning by IRET lets DOS go on with the
; call that it interrupted. Only Esc ends a copy.
break_handler:
        inc     word [cs:breaks]
        iret

section .data
critical_errors: dw 0
breaks: dw 0

section .note.GNU-stack noalloc noexec nowrite progbits
