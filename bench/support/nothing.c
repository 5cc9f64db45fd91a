/* The cheapest process there is, linked statically: the floor under every
 * whole-run figure. */
int main(void) { return 0; }
