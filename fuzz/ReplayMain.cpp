// Replays fuzz inputs (files, or every file of the folders given) through the fuzz target's entry
// point, for builds without libFuzzer. Exit status 0 only when every input named was read and ran
// and there was at least one: a missing corpus or an unreadable file must not pass as a clean run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Runs one input; returns false (with a message) when it cannot be read.
bool RunFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read fuzz input %s\n", path.c_str());
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "cannot read fuzz input %s\n", path.c_str());
    return false;
  }
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

// Runs every file under `folder`; anything there that is neither a file nor a folder (a broken
// link, a device) counts as an input that cannot be read.
bool RunFolder(const fs::path& folder, int* count) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec);
  bool ok = true;
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (it->is_directory(ec) && !ec) continue;
    if (!it->is_regular_file(ec) || ec) {
      std::fprintf(stderr, "cannot read fuzz input %s: not a regular file\n", path.c_str());
      ok = false;
      ec.clear();
      continue;
    }
    ok = RunFile(path) && ok;
    ++*count;
  }
  if (ec) {
    std::fprintf(stderr, "cannot read fuzz corpus folder %s: %s\n", folder.c_str(),
                 ec.message().c_str());
    return false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg(argv[i]);
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      ok = RunFolder(arg, &count) && ok;
    } else if (fs::exists(arg, ec)) {
      ok = RunFile(arg) && ok;
      ++count;
    } else {
      std::fprintf(stderr, "fuzz input or corpus folder %s does not exist\n", argv[i]);
      ok = false;
    }
  }
  std::printf("replayed %d inputs\n", count);
  if (count == 0) std::fprintf(stderr, "no fuzz inputs were replayed\n");
  return ok && count > 0 ? 0 : 1;
}
