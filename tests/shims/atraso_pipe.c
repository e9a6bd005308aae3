/* Preloaded into a test's child program: every write to a UNO pipe waits
 * NORVA_TESTE_ATRASO_PIPE_MS milliseconds first, so that the connection's
 * writer thread is still busy when the program ends, as on a slow or loaded
 * machine. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

typedef int (*EscritaPipe)(void*, const void*, int);

int osl_writePipe(void* pipe, const void* dados, int tamanho)
{
    static EscritaPipe original;
    static long atrasoMs = -1;
    if (!original) {
        original = (EscritaPipe)dlvsym(RTLD_NEXT, "osl_writePipe", "UDK_3_0_0");
        if (!original) original = (EscritaPipe)dlsym(RTLD_NEXT, "osl_writePipe");
    }
    if (atrasoMs < 0) {
        const char* v = getenv("NORVA_TESTE_ATRASO_PIPE_MS");
        atrasoMs = v ? atol(v) : 0;
    }
    if (atrasoMs > 0) {
        struct timespec t = {atrasoMs / 1000, (atrasoMs % 1000) * 1000000L};
        nanosleep(&t, NULL);
    }
    return original ? original(pipe, dados, tamanho) : -1;
}
