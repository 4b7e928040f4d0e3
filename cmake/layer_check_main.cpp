// A program that only links: see kov_add_layer_link_checks in layers.cmake.
int main() { return 0; }
