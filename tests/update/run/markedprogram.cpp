// Stands for StockPilot in the update tests: started, it appends its own path to the file
// named by SP_MARKED_LOG and ends.
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const char *log = std::getenv("SP_MARKED_LOG");
    if (!log || argc < 1)
        return 1;
    std::FILE *f = std::fopen(log, "a");
    if (!f)
        return 1;
    std::fprintf(f, "started %s\n", argv[0]);
    std::fclose(f);
    return 0;
}
