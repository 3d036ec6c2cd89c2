/* The build-time font atlas (KORVEL_FONT_ATLAS_FILE) as read-only data; see built_in_fonts.hpp. */
    .section .rodata.korvel_built_in_font_atlas, "a"
    .balign 64
    .globl korvel_built_in_font_atlas
    .hidden korvel_built_in_font_atlas
    .type korvel_built_in_font_atlas, @object
korvel_built_in_font_atlas:
    .incbin KORVEL_FONT_ATLAS_FILE
    .size korvel_built_in_font_atlas, . - korvel_built_in_font_atlas
    .globl korvel_built_in_font_atlas_end
    .hidden korvel_built_in_font_atlas_end
korvel_built_in_font_atlas_end:
    .byte 0

    /* No executable stack. */
    .section .note.GNU-stack, "", @progbits
