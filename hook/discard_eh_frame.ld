/* Added to the default linker script: the 32-bit start-up objects bring
   DWARF unwind tables that nothing registers in a library linked without
   crtbegin.o (and this library throws nothing), two file pages of dead
   bytes in every process. */
SECTIONS { /DISCARD/ : { *(.eh_frame*) } } INSERT BEFORE .text;
