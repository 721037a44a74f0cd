/* Stands in for a library that loads but exports none of the functions asked of it. */
int tintwell_no_symbols_marker(void) { return 0; }
