/*
 * Matches the arguments by exact count and position to one of two commands, and exits with 0 on
 * success, 1 when the command failed and 2 when the arguments fit neither.
 */
#include "model_store_tool.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: orvane-model-store keygen --out KEY_FILE\n"
                 "       orvane-model-store publish DIR --key KEY_FILE\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "keygen" && args[1] == "--out") {
            // Only the public key goes to standard output, so a script can capture it; other
            // messages use standard error.
            std::cout << orvane::modelstore::keygen(args[2]) << '\n';
            return 0;
        }
        if (args.size() == 4 && args[0] == "publish" && args[2] == "--key") {
            const int count = orvane::modelstore::publish(args[1], args[3]);
            std::cerr << "published " << count << " model file(s)\n";
            return 0;
        }
    } catch (const std::exception &e) {
        std::cerr << "orvane-model-store: " << e.what() << '\n';
        return 1;
    }
    return usage();
}
