/* Stands in for an AppImage: appends its arguments to the file named by FAKE_APPIMAGE_OUT and
   exits with the status in FAKE_APPIMAGE_EXIT (0 when unset). */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const char* out = getenv("FAKE_APPIMAGE_OUT");
    if (out) {
        FILE* f = fopen(out, "a");
        if (f) {
            fprintf(f, "started");
            for (int i = 1; i < argc; ++i) fprintf(f, " [%s]", argv[i]);
            fprintf(f, " appimage=%s\n", getenv("APPIMAGE") ? getenv("APPIMAGE") : "-");
            fclose(f);
        }
    }
    const char* code = getenv("FAKE_APPIMAGE_EXIT");
    return code ? atoi(code) : 0;
}
