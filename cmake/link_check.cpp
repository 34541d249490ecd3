// Linked with a whole library to show that it needs nothing it does not declare.
int main() { return 0; }
