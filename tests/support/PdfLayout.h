// Reads back the classic layout our writer produces (objects, cross-reference table, trailer) so
// tests can check numbering and order, and that every xref entry points at its object.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct PdfLayout {
  std::vector<int> objectOrder;           // object numbers in file order
  std::map<int, uint64_t> objectOffsets;  // where "N 0 obj" starts
  std::vector<uint64_t> xrefOffsets;      // entries 1..n of the table
  int xrefCount = 0;                      // the count on the "0 N" line
  uint64_t startxref = 0;
  uint64_t xrefPosition = 0;  // where "xref" actually starts
  std::string trailer;        // from "trailer" to ">>\r\n" inclusive
};

// Parses the file; records a test failure for every inconsistency (entry not 20 bytes, offset not
// at its object, startxref not at "xref", missing %%EOF).
PdfLayout ParseLayout(const std::string& pdf);

// The bytes of object n from "n 0 obj\r\n" through "endobj\r\n"; empty when absent.
std::string ObjectText(const std::string& pdf, int number);

// The data of a stream object (between "stream\r\n" and the "\r\nendstream" / "endstream").
std::string StreamData(const std::string& pdf, int number);

// Inflates a zlib stream; records a failure and returns "" when it is not one.
std::string Inflate(const std::string& data);

}  // namespace testsupport
