// An executable inside a subsystem.
int main() {
    return 0;
}
