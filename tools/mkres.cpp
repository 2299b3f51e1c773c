// mkres: makes an .ico or a .cur file from a text pixel source.
//   mkres ico INPUT.txt OUTPUT.ico
//   mkres cur INPUT.txt OUTPUT.cur
#include "iconfile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: mkres ico INPUT.txt OUTPUT.ico\n"
                         "       mkres cur INPUT.txt OUTPUT.cur\n");
    return 2;
}

int Fail(const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "mkres: %s: %s\n", where.c_str(), what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return Usage();
    const std::string kind = argv[1], input = argv[2], output = argv[3];
    if (kind != "ico" && kind != "cur") return Usage();

    std::ifstream in(input, std::ios::binary);
    if (!in) return Fail(input, "cannot open");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return Fail(input, "cannot read");

    iconfile::PixelSource source;
    std::string error;
    if (!iconfile::ParseSource(text.str(), source, error)) return Fail(input, error);

    std::vector<std::uint8_t> file;
    bool encoded = kind == "ico" ? iconfile::EncodeIco(source, file, error)
                                 : iconfile::EncodeCur(source, file, error);
    if (!encoded) return Fail(input, error);

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) {
        std::remove(output.c_str());  // a half-written file must not pass for a made one
        return Fail(output, "cannot write");
    }
    return 0;
}
