/* The DOS program's one segment: code, read-only data and data from offset
   100h (behind the PSP), then .bss, then the stack, which starts at FFFCh and
   grows down. The flat image holds everything up to the end of .data. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The most the program may take: the installer file's layout gives header and
   load module DOS_PROGRAM_LIMIT bytes (27,376; the build passes it from
   src/install_layout.h), less the 512-byte header. */
PROGRAM_LIMIT = DOS_PROGRAM_LIMIT - 512;
/* Stack room that must stay free between .bss and the top of the segment. */
STACK_MIN = 16384;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.start))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        __init_array_start = .;
        KEEP(*(.init_array .init_array.* .ctors .ctors.*))
        __init_array_end = .;
        *(.data .data.*)
    }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*)
    }
}

ASSERT(__image_end - 0x100 <= PROGRAM_LIMIT,
       "The DOS program has grown past the 27,376 bytes that the installer file gives it: make it smaller.")
ASSERT(__bss_end + STACK_MIN <= 0xFFFC,
       "The DOS program's data leave less than 16 KiB of stack in its 64 KiB segment: make them smaller.")
