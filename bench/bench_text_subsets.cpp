// What text in embedded TrueType subsets costs: N pages of mixed-script text (Latin, Greek and
// Cyrillic in DejaVu Sans, Chinese in WenQuanYi Micro Hei) written by our writer (Flate content,
// as the conversion writes; pages kept to the end, and one-pass), beside cairo's PDF output of
// the same lines with the same faces (python3-cairo), measured in the same run.
// Each side runs in a child process of its own, so its time, peak memory (maximum resident set,
// from wait4) and file size are taken the same way; cairo's child includes the Python
// interpreter's start, whose own cost is printed for reference.
//
//   bench_text_subsets [PAGES=1000] [ROUNDS=3] [FOLDER=/tmp]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Page.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLinesPerPage = 30;
constexpr const char* kLatinFace = "DejaVu Sans";
constexpr const char* kCjkFace = "WenQuanYi Micro Hei";

struct Line {
  bool cjk = false;
  std::u16string text;
};

// Line `i` of page `p`: the scripts take turns, and each page draws its characters from a moving
// window, so the fonts end up using a few hundred (Latin, Greek, Cyrillic) and a few thousand
// (Chinese) different characters over the document.
Line MakeLine(int page, int i) {
  Line line;
  const int script = (page + i) % 4;
  const int shift = page * 7 + i * 3;
  auto run = [&](char16_t first, int span, int count) {
    for (int k = 0; k < count; ++k) {
      if (k % 6 == 5) {
        line.text += u' ';
      } else {
        line.text += static_cast<char16_t>(first + (shift + k * 5) % span);
      }
    }
  };
  switch (script) {
    case 0:
      run(u'a', 26, 60);
      break;
    case 1:
      run(0x3B1, 25, 50);
      break;  // Greek small letters
    case 2:
      run(0x430, 32, 50);
      break;  // Cyrillic small letters
    default:
      line.cjk = true;
      run(0x4E00, 3000, 30);  // the commonest block of CJK ideographs
  }
  return line;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// `onePass`: every page is written out when the next one starts, instead of all at the end.
void WriteOurs(int pages, const std::string& output, bool onePass) {
  pdf::TPDFDocument doc;
  doc.SetFileName(output);
  doc.SetCompression(pdf::ctFlate);  // as the conversion writes its files
  doc.SetOnePass(onePass);
  doc.StartGeneration();
  for (int p = 0; p < pages; ++p) {
    if (p > 0) doc.AppendPage();
    pdf::TPDFPage& page = *doc.CurrentPage();
    page.SetWidth(595);
    page.SetHeight(842);
    for (int i = 0; i < kLinesPerPage; ++i) {
      const Line line = MakeLine(p, i);
      page.SetActiveFont(line.cjk ? kCjkFace : kLatinFace, 0, 11);
      page.WideTextOut(line.text, 40, 40 + i * 25);
    }
  }
  doc.FinishGeneration();
}

// The same lines for cairo: one page after another, a line of "L<TAB>text" or "C<TAB>text".
void WriteLines(int pages, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int p = 0; p < pages; ++p) {
    for (int i = 0; i < kLinesPerPage; ++i) {
      const Line line = MakeLine(p, i);
      out << (line.cjk ? "C\t" : "L\t") << Utf8(line.text) << '\n';
    }
  }
}

constexpr const char* kCairoScript = R"PY(
import sys
import cairo
lines_path, output, per_page = sys.argv[1], sys.argv[2], int(sys.argv[3])
surface = cairo.PDFSurface(output, 595, 842)
ctx = cairo.Context(surface)
faces = {"L": "DejaVu Sans", "C": "WenQuanYi Micro Hei"}
with open(lines_path, encoding="utf-8") as f:
    for n, row in enumerate(f):
        kind, text = row.rstrip("\n").split("\t", 1)
        i = n % per_page
        if n and i == 0:
            ctx.show_page()
        ctx.select_font_face(faces[kind], cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        ctx.set_font_size(11)
        ctx.move_to(40, 40 + i * 25 + 11)
        ctx.show_text(text)
ctx.show_page()
surface.finish()
)PY";

struct Measure {
  double seconds = 0;
  double peakMb = 0;
  bool ok = false;
};

// Runs `work` in a child process; its wall time and maximum resident set.
Measure InChild(const std::function<int()>& work) {
  Measure m;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 1;
    try {
      status = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
    }
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

Measure RunPython(const std::vector<std::string>& args) {
  return InChild([&args] {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    return 127;
  });
}

struct Side {
  const char* name;
  std::vector<double> seconds, peakMb;
  double sizeMb = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path folder = (argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path()) /
                          ("photoleaf-bench-text-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string lines = (folder / "lines.txt").string();
  const std::string script = (folder / "cairo_text.py").string();
  const std::string ours = (folder / "ours.pdf").string();
  const std::string cairo = (folder / "cairo.pdf").string();
  WriteLines(pages, lines);
  std::ofstream(script) << kCairoScript;
  const std::vector<std::string> cairoArgs = {"/usr/bin/python3", script, lines, cairo,
                                              std::to_string(kLinesPerPage)};

  Side twoPass{"photoleaf", {}, {}, 0};
  Side onePass{"one-pass", {}, {}, 0};
  Side cairoSide{"cairo", {}, {}, 0};
  std::vector<Side*> sides = {&twoPass, &onePass, &cairoSide};
  std::vector<double> pythonStart;
  for (int r = 0; r < rounds; ++r) {
    // A different side goes first in each round, so none always follows another.
    for (size_t k = 0; k < sides.size(); ++k) {
      Side& side = *sides[(k + static_cast<size_t>(r)) % sides.size()];
      const Measure m = &side == &cairoSide ? RunPython(cairoArgs) : InChild([&] {
        WriteOurs(pages, ours, &side == &onePass);
        return 0;
      });
      if (!m.ok) {
        std::fprintf(stderr, "%s failed\n", side.name);
        return 1;
      }
      side.seconds.push_back(m.seconds);
      side.peakMb.push_back(m.peakMb);
      side.sizeMb = static_cast<double>(fs::file_size(&side == &cairoSide ? cairo : ours)) / 1e6;
    }
    pythonStart.push_back(RunPython({"/usr/bin/python3", "-c", "import cairo"}).seconds);
  }

  std::printf("%d pages of %d lines (Latin, Greek, Cyrillic: %s; Chinese: %s), %d rounds\n", pages,
              kLinesPerPage, kLatinFace, kCjkFace, rounds);
  std::printf("%-10s %10s %14s %12s\n", "", "time (s)", "peak RSS (MB)", "file (MB)");
  for (const Side* side : sides) {
    std::printf("%-10s %10.3f %14.1f %12.3f\n", side->name, bench::Median(side->seconds),
                bench::Median(side->peakMb), side->sizeMb);
  }
  for (const Side* side : {&twoPass, &onePass}) {
    std::printf("%-10s %10.2f %14.2f %12.2f   (%s / cairo)\n", "ratio",
                bench::Median(side->seconds) / bench::Median(cairoSide.seconds),
                bench::Median(side->peakMb) / bench::Median(cairoSide.peakMb),
                side->sizeMb / cairoSide.sizeMb, side->name);
  }
  std::printf("(cairo's time includes starting Python and importing cairo: %.3f s)\n",
              bench::Median(pythonStart));
  fs::remove_all(folder);
  return 0;
}
