#include <cstdio>

// The window and the colour model land with the runner; until then the binary only says so.
int main()
{
    std::puts("tintwell 0.5.2: the window is not built yet; run scripts/test for what exists.");
    return 0;
}
