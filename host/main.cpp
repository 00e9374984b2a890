// Program entry of Mirebrook.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("mirebrook %s\n", MB_VERSION);
            return 0;
        }
    }
    std::printf("mirebrook %s\n", MB_VERSION);
    return 0;
}
