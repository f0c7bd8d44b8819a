; Software interrupts through a REGS block: the registers are loaded from the
; block, the interrupt is raised, and the registers come back into the block,
; with the flags and the carry flag (cflag 1 when set). The layout of REGS:
; ax bx cx dx si di cflag flags, words at offsets 0 to 14.
;
; Called from compiled code with a 32-bit near call and the block's address as
; the only argument on the stack. EBX, ESI, EDI and EBP belong to the caller;
; DS and ES stay our segment (DS:DX and ES:DI name our buffers), and some BIOS
; and driver functions are known to change BP or the segment registers, so all
; of them are saved around the interrupt.

bits 16
section .text progbits alloc exec nowrite align=1

%macro INTCALL 2
global %1
%1:
        push    ebp
        push    ebx
        push    esi
        push    edi
        mov     ebp, [esp + 20]
        push    ds
        push    es
        push    bp
        mov     ax, [bp + 0]
        mov     bx, [bp + 2]
        mov     cx, [bp + 4]
        mov     dx, [bp + 6]
        mov     si, [bp + 8]
        mov     di, [bp + 10]
        int     %2
        pop     bp
        pop     es
        pop     ds
        pushf
        mov     [bp + 0], ax
        mov     [bp + 2], bx
        mov     [bp + 4], cx
        mov     [bp + 6], dx
        mov     [bp + 8], si
        mov     [bp + 10], di
        pop     ax
        mov     [bp + 14], ax
        and     ax, 1
        mov     [bp + 12], ax
        cld
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        o32 ret
%endmacro

INTCALL intcall_10, 0x10         ; video BIOS
INTCALL intcall_33, 0x33         ; mouse driver
INTCALL intcall_21, 0x21         ; DOS services
INTCALL intcall_16, 0x16         ; BIOS keyboard
INTCALL intcall_15, 0x15         ; BIOS system services (wait)

section .note.GNU-stack noalloc noexec nowrite progbits
