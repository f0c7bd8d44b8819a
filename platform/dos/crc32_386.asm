; The CRC-32 of platform/crc32.h for the 386: eight bytes a step through eight
; tables of 256 entries (8 KiB in .bss, filled on the first call). Table k
; holds the CRC of a byte followed by k zero bytes, so each byte of a step
; goes through one lookup of its own.
;
; Written for the count of instructions, which a 386 pays for one by one, as
; does an emulator that counts instructions as its cycles: a byte costs the
; load of its index into EBX and one XOR from its table. The four bytes of a
; step that meet the running CRC take their indexes from its register, with
; one shift for the upper two.
;
;   uint32_t crc32_386(uint32_t crc, const void* data, uint32_t length)
;
; Called from compiled code with a 32-bit near call and three 4-byte
; arguments; the result in EAX. EBX, ESI, EDI and EBP belong to the caller.
; The data are near, in DS.

bits 16
section .text progbits alloc exec nowrite align=1

%define TABLE(k) crc32_tables + (k) * 1024

; Eight bytes at SI + %5 into the running CRC %1 (%2 and %3 its two low
; bytes); the new CRC lands in %4. EBX takes the index of each lookup.
%macro STEP 5
        xor     %1, [si + %5]
        movzx   ebx, %2
        mov     %4, [TABLE(7) + ebx * 4]
        movzx   ebx, %3
        xor     %4, [TABLE(6) + ebx * 4]
        shr     %1, 16
        movzx   ebx, %2
        xor     %4, [TABLE(5) + ebx * 4]
        movzx   ebx, %3
        xor     %4, [TABLE(4) + ebx * 4]
        movzx   ebx, byte [si + %5 + 4]
        xor     %4, [TABLE(3) + ebx * 4]
        movzx   ebx, byte [si + %5 + 5]
        xor     %4, [TABLE(2) + ebx * 4]
        movzx   ebx, byte [si + %5 + 6]
        xor     %4, [TABLE(1) + ebx * 4]
        movzx   ebx, byte [si + %5 + 7]
        xor     %4, [TABLE(0) + ebx * 4]
%endmacro

global crc32_386
crc32_386:
        push    ebx
        push    esi
        push    edi
        cmp     dword [TABLE(0) + 4], 0
        jne     .ready
        call    fill_tables
.ready:
        mov     edx, [esp + 16]         ; crc
        mov     esi, [esp + 20]         ; data
        mov     ecx, [esp + 24]         ; length
        not     edx
        mov     edi, ecx
        shr     ecx, 4                  ; the number of 16-byte blocks
        jz      .tail
.block:                                 ; sixteen bytes: two steps
        STEP    edx, dl, dh, eax, 0
        STEP    eax, al, ah, edx, 8
        add     si, 16
        dec     ecx                     ; LOOP cannot jump this far back
        jnz     .block
.tail:
        mov     ecx, edi
        and     ecx, 15
        jz      .done
.byte:
        movzx   ebx, byte [si]
        xor     bl, dl
        shr     edx, 8
        xor     edx, [TABLE(0) + ebx * 4]
        inc     si
        loop    .byte, ecx
.done:
        mov     eax, edx
        not     eax
        pop     edi
        pop     esi
        pop     ebx
        o32 ret

; Table 0 bit by bit from the polynomial; table k from table k - 1: one more
; zero byte is one more lookup in table 0. DI is four times the entry's index.
fill_tables:
        xor     di, di
.first:
        movzx   eax, di
        shr     ax, 2
        mov     cx, 8
.bit:
        shr     eax, 1
        jnc     .even
        xor     eax, 0xEDB88320
.even:
        loop    .bit
        mov     [TABLE(0) + di], eax
        add     di, 4
        cmp     di, 1024
        jb      .first
.later:
        mov     eax, [TABLE(0) - 1024 + di]
        movzx   bx, al
        shl     bx, 2
        shr     eax, 8
        xor     eax, [TABLE(0) + bx]
        mov     [TABLE(0) + di], eax
        add     di, 4
        cmp     di, 8 * 1024
        jb      .later
        ret

section .bss nobits alloc noexec write align=4
crc32_tables:
        resd    8 * 256

section .note.GNU-stack noalloc noexec nowrite progbits
