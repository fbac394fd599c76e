// Every code the format manager can apply, checked against a second
// spreadsheet program: the codes go into an .xlsx written with
// python3-xlsxwriter, each on a positive, a negative and a date value, and
// gnumeric's ssconvert must show every one of those cells with its format
// (a code it cannot read leaves the cell empty). The device's two date
// codes, as the application's string table has them, go in too. Skips when
// either tool is missing.
//
// The peer knows neither the Chinese numerals of [DBNum1] nor the Chinese
// morning/afternoon marker 上午/下午, so the seven Chinese date and time
// codes that use them are the only ones it leaves empty; the engine's own
// formatter takes them (format_manager_test.cpp).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/blades/blades/format_manager.h"

namespace fs = std::filesystem;

namespace {

const char *Script = R"(import csv, subprocess, sys
import xlsxwriter
folder = sys.argv[1]
codes = [line.rstrip('\n') for line in open(folder + '/codes.txt', encoding='utf-8')]
book = xlsxwriter.Workbook(folder + '/codes.xlsx')
sheet = book.add_worksheet()
for row, code in enumerate(codes):
    f = book.add_format({'num_format': code})
    for column, value in enumerate((1234.5, -1234.5, 45000.25)):
        sheet.write_number(row, column, value, f)
book.close()
subprocess.run(['ssconvert', '--export-type=Gnumeric_stf:stf_assistant', '-O', 'format=preserve separator=,',
                folder + '/codes.xlsx', folder + '/codes.csv'], check=True, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
rows = list(csv.reader(open(folder + '/codes.csv', encoding='utf-8')))
print('rows', len(rows))
for code, row in zip(codes, rows):
    if len(row) != 3 or any(cell.strip() == '' for cell in row):
        print('unread', code, row)
)";

// The value of string id in the application's string table.
std::string tableString(int id) {
  std::ifstream in(fs::path(KELDA_SOURCE_DIR) / "app/fileviewer/resources/model/en-gb/string-table.src");
  std::string line, wanted = "Id = " + std::to_string(id);
  bool found = false;
  while (std::getline(in, line)) {
    if (line == wanted) found = true;
    if (found && line.rfind("Value = \"", 0) == 0) return line.substr(9, line.size() - 10);
  }
  return "";
}

bool toolsPresent() {
  return access("/usr/bin/ssconvert", X_OK) == 0 &&
         system("/usr/bin/python3 -c 'import xlsxwriter' >/dev/null 2>&1") == 0;
}

TEST(FormatCodesPeer, GnumericShowsEveryCode) {
  if (!toolsPresent()) GTEST_SKIP() << "ssconvert or python3-xlsxwriter is not installed";
  char folderTemplate[] = "/tmp/kelda-format-codes-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  fs::path folder = folderTemplate;
  std::vector<std::string> codes;
  for (int i = 0; i < FormatManager_tableSize(); i++) codes.push_back(FormatManager_tableEntry(i, nullptr));
  for (int id : {391, 392}) {
    std::string device = tableString(id);
    ASSERT_FALSE(device.empty()) << id;
    codes.push_back(device);
  }
  {
    std::ofstream out(folder / "codes.txt", std::ios::binary);
    for (const std::string &c : codes) out << c << '\n';
    std::ofstream script(folder / "check.py");
    script << Script;
  }
  std::string command = "/usr/bin/python3 " + (folder / "check.py").string() + " " + folder.string() + " 2>&1";
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << output;
  fs::remove_all(folder);
  std::string expected = "rows " + std::to_string(codes.size()) + "\n";
  for (const char *code : {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\";@", "[DBNum1][$-804]yyyy\"年\"m\"月\";@",
                           "[DBNum1][$-804]m\"月\"d\"日\";@", "上午/下午h\"时\"mm\"分\";@",
                           "上午/下午h\"时\"mm\"分\"ss\"秒\";@", "[DBNum1][$-804]h\"时\"mm\"分\";@",
                           "[DBNum1][$-804]上午/下午h\"时\"mm\"分\";@"})
    expected += std::string("unread ") + code + " ['', '', '']\n";
  EXPECT_EQ(output, expected);
}

} // namespace
