#include "tests/support/PdfLayout.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>

namespace testsupport {

PdfLayout ParseLayout(const std::string& pdf) {
  PdfLayout layout;
  static const std::regex objectStart("(^|\r\n)([0-9]+) 0 obj\r\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), objectStart);
       it != std::sregex_iterator(); ++it) {
    const int number = std::stoi((*it)[2].str());
    const uint64_t offset = static_cast<uint64_t>(it->position(2));
    // Stream data may contain anything; only the first occurrence of a number counts.
    if (layout.objectOffsets.count(number) == 0) {
      layout.objectOrder.push_back(number);
      layout.objectOffsets[number] = offset;
    }
  }

  const size_t xref = pdf.rfind("\r\nxref\r\n");
  if (xref == std::string::npos) {
    ADD_FAILURE() << "no xref table";
    return layout;
  }
  layout.xrefPosition = xref + 2;
  size_t pos = layout.xrefPosition + 6;
  const size_t lineEnd = pdf.find("\r\n", pos);
  const std::string header = pdf.substr(pos, lineEnd - pos);
  EXPECT_EQ(header.rfind("0 ", 0), 0u) << header;
  layout.xrefCount = std::stoi(header.substr(2));
  pos = lineEnd + 2;
  EXPECT_EQ(pdf.substr(pos, 20), "0000000000 65535 f\r\n");
  pos += 20;
  for (int n = 1; n < layout.xrefCount; ++n, pos += 20) {
    const std::string entry = pdf.substr(pos, 20);
    EXPECT_TRUE(std::regex_match(entry, std::regex("[0-9]{10} 00000 n\r\n"))) << entry;
    const uint64_t offset = std::stoull(entry.substr(0, 10));
    layout.xrefOffsets.push_back(offset);
    EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0)
        << "xref entry " << n << " does not point at its object";
  }
  EXPECT_EQ(pdf.compare(pos, 9, "trailer\r\n"), 0);
  const size_t trailerEnd = pdf.find(">>\r\n", pos);
  layout.trailer = pdf.substr(pos, trailerEnd + 4 - pos);
  pos = trailerEnd + 4;
  const std::string tail = pdf.substr(pos);
  std::smatch m;
  if (std::regex_match(tail, m, std::regex("startxref\r\n([0-9]+)\r\n%%EOF\r\n"))) {
    layout.startxref = std::stoull(m[1].str());
    EXPECT_EQ(layout.startxref, layout.xrefPosition);
  } else {
    ADD_FAILURE() << "unexpected end of file: " << tail;
  }
  return layout;
}

std::string ObjectText(const std::string& pdf, int number) {
  const std::string head = std::to_string(number) + " 0 obj\r\n";
  size_t start = pdf.rfind("\r\n" + head);
  if (start == std::string::npos) return "";
  start += 2;
  const size_t end = pdf.find("endobj\r\n", start);
  return pdf.substr(start, end + 8 - start);
}

std::string StreamData(const std::string& pdf, int number) {
  const std::string object = ObjectText(pdf, number);
  const size_t begin = object.find(">>\r\nstream\r\n");
  if (begin == std::string::npos) return "";
  const size_t dataStart = begin + 12;
  size_t end = object.rfind("endstream\r\n");
  if (end >= 2 && object.compare(end - 2, 2, "\r\n") == 0) {
    // The writer ends content streams with CR LF outside /Length; images end directly. Use
    // /Length to tell them apart.
    std::smatch m;
    if (std::regex_search(object, m, std::regex("/Length ([0-9]+)"))) {
      return object.substr(dataStart, std::stoul(m[1].str()));
    }
    end -= 2;
  }
  return object.substr(dataStart, end - dataStart);
}

std::string Inflate(const std::string& data) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return "";
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[65536];
  int rc = Z_OK;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - zs.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    ADD_FAILURE() << "not a complete zlib stream";
    return "";
  }
  return out;
}

}  // namespace testsupport
