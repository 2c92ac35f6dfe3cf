// Replays every file of a seed corpus through a libFuzzer entry point, so that
// the corpus runs as an ordinary test when the fuzzers themselves are not built.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path root(argv[i]);
        std::vector<std::filesystem::path> paths;
        if (std::filesystem::is_directory(root)) {
            for (auto const& e : std::filesystem::recursive_directory_iterator(root))
                if (e.is_regular_file())
                    paths.push_back(e.path());
        } else {
            paths.push_back(root);
        }
        for (auto const& p : paths) {
            std::ifstream in(p, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return files > 0 ? 0 : 1;
}
