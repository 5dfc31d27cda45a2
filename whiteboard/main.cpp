// Placeholder: the whiteboard's entry point is written with its window.
int main() {
    return 0;
}
