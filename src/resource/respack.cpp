// Build step: packs resource files into a generated source file.
// Usage: vorn_respack OUTPUT ROOT [KEY FILE]...
// Files are registered in the order given; relative FILEs are taken from ROOT.
#include "resource/rescore.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3 || (argc - 3) % 2 != 0) {
        std::fputs("usage: vorn_respack OUTPUT ROOT [KEY FILE]...\n", stderr);
        return 2;
    }
    using vorn::resource::ResMgr;
    if (!ResMgr::init(QString::fromLocal8Bit(argv[2])))
        return 1;
    for (int i = 3; i < argc; i += 2)
        if (!ResMgr::register_(QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1])))
            return 1;
    return ResMgr::pack(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
