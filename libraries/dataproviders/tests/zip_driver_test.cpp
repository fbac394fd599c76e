// The ZIP folder driver: archives listed through the file API's archive
// folders, checked against Python's zipfile on the corpus and on small
// archives made here; damaged archives; the read-only rows and metadata.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/dataproviders/drivers/zip_driver.h"
#include "libraries/files/file.h"
#include "libraries/dataproviders/tests/drivers_fixture.h"

namespace {

// Python's view of an archive: per folder ("" the top), its direct
// children "name|isDir|size|time" (size and time 0 for folders without
// their own entry; time as the local-time count of the DOS fields).
const char *kTreeScript = R"PY(
import sys, time, zipfile
try:
    z = zipfile.ZipFile(sys.argv[1])
except Exception:
    print('ERROR'); sys.exit(0)
def stamp(dt):
    y, mo, d, h, mi, s = dt
    mo = min(max(mo, 1), 12); d = max(d, 1)
    return int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1)))
tree = {}
bad = set()
for i in z.infolist():
    parts = i.filename.split('/')
    folder = ''
    for k, p in enumerate(parts):
        last = k == len(parts) - 1
        if p == '':
            if not last or k == 0: bad.add(folder)
            break
        isdir = (not last) or i.filename.endswith('/')
        entry = tree.setdefault(folder, {})
        if last:
            if isdir: entry[p] = [(True, 0, None)]
            else: entry.setdefault(p, []).append((False, i.file_size, stamp(i.date_time)))
        elif p not in entry:
            entry[p] = [(True, 0, None)]
        folder += p + '/'
for folder in sorted(tree):
    if folder in bad: continue
    for name, items in sorted(tree[folder].items()):
        for isdir, size, t in items:
            print('%s\t%s|%d|%d|%s' % (folder, name, 1 if isdir else 0, size, '-' if isdir else t))
)PY";

std::string shell(const std::string &command) { return KeldaTest_runTool(command); }

// Lists archives through the driver and turns the rows into the text form the Python script
// prints, so both views can be compared directly. Tests either build a small archive with Python
// or take one from the corpus, then run the driver calls inside live().
class ZipDriver : public DriversEngine {
protected:
  // The rows of folder dir ("" the top) of the archive at url, as
  // "name|isDir|size|time", and the code of getConnection or the listing.
  std::multiset<std::string> listing(const std::string &url, const std::string &dir, int *err,
                                     bool checkColumns = true) {
    // A multiset, because an archive may hold the same file name twice and both rows have to be
    // counted.
    std::multiset<std::string> out;
    DataProvider_DataSource *d = dataSource("ZIP:");
    DataProvider_Connection *c = nullptr;
    // The folder is passed as a full URL below the archive, such as "path=U&dir=U/docs" for the
    // archive U; for the top the parameter is left out.
    std::string parameters = "path=" + url + (dir.empty() ? "" : "&dir=" + url + "/" + dir);
    *err = DataProvider_Connection_create(dp, &c);
    // The connection is created empty and filled by the data source. An error in any step skips
    // the later ones and is kept in err, while the releases at the end still run.
    if (*err == 0) *err = DataProvider_DataSource_getConnection(d, parameters.c_str(), c);
    DataProvider_ResultSet *r = *err == 0 ? query(c, "anything", err) : nullptr;
    if (r != nullptr) {
      int e = 0;
      for (const std::string &line : rowsOf(r, 8, &e)) {
        std::vector<std::string> v;
        std::stringstream in(line);
        std::string part;
        while (std::getline(in, part, '|')) v.push_back(part);
        // A name containing the separator would give more than eight parts; such a row is reported
        // and skipped, because the indexes below would point at the wrong columns.
        if (v.size() != 8) {
          ADD_FAILURE() << line;
          continue;
        }
        bool folder = (std::stoi(v[1]) & File_Attr_Directory) != 0;
        if (checkColumns) {
          // These columns are fixed by the driver rather than read from the archive: the packed
          // size is 0, the access time repeats the time, and the folder column repeats the URL
          // that was asked for.
          EXPECT_EQ(v[5], "0") << line;    // packed
          EXPECT_EQ(v[7], v[3]) << line;   // accessTime
          EXPECT_EQ(v[6], dir.empty() ? url : url + "/" + dir) << line;
        }
        // Folder rows get a fixed "0|-" in place of size and time, as the script prints for
        // folders, so "docs" becomes "docs|1|0|-". File rows carry size and then time, the reverse
        // of the column order.
        out.insert(v[0] + "|" + (folder ? "1|0|-" : "0|" + v[4] + "|" + v[3]));
      }
      // Running out of rows is the normal end of the loop, so only another code counts as an
      // error.
      if (e != DataProvider_Err_NoRow) *err = e;
    }
    // Released from the inside out: result set, connection, data source. The first two may be null
    // after an error.
    release(r != nullptr ? &r->base : nullptr);
    release(c != nullptr ? &c->base : nullptr);
    release(&d->base);
    return out;
  }

  // The body is Python that writes to the open archive z. The close call added after it matters,
  // since zipfile writes the archive's directory only then.
  void makeZip(const std::string &name, const std::string &body) {
    std::string script = path("make.py");
    std::ofstream(script) << "import zipfile\nz = zipfile.ZipFile('" << path(name) << "', 'w')\n" << body
                          << "z.close()\n";
    ASSERT_EQ(system(("/usr/bin/python3 " + script).c_str()), 0);
  }
};

TEST_F(ZipDriver, CorpusArchivesListAsPythonSeesThem) {
  std::string folder = CorpusDir() + "/zip";
  if (!HaveCorpus() || !std::filesystem::exists(folder)) GTEST_SKIP() << "no corpus";
  std::string script = path("tree.py");
  std::ofstream(script) << kTreeScript;
  int archives = 0, folders = 0, refused = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    std::string file = entry.path().string();
    std::string out = shell("/usr/bin/python3 " + script + " '" + file + "'");
    if (out.rfind("ERROR", 0) == 0) continue; // Python cannot read it either (checked below)
    // The keys are folder names with their trailing slash, "" for the top and "docs/" for docs;
    // the values are the rows expected in that folder.
    std::map<std::string, std::multiset<std::string>> expected;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // Only the first tab separates the folder from the row.
      size_t tab = line.find('\t');
      expected[line.substr(0, tab)].insert(line.substr(tab + 1));
    }
    std::string url = "file://localhost" + file;
    int err = 0;
    bool first = true;
    for (const auto &f : expected) {
      // Drops the trailing slash, since listing() puts the folder behind a slash of its own:
      // "docs/" becomes "docs".
      std::string dir = f.first.empty() ? "" : f.first.substr(0, f.first.size() - 1);
      // Set once listing() has returned, so a run that stopped inside it cannot pass for an
      // archive without differences.
      bool ran = false;
      live([&] {
        std::multiset<std::string> got = listing(url, dir, &err);
        ran = true;
        // Only the first folder tried may fail, which counts as a refusal of the whole archive.
        // Once one folder has been listed, an error in a later one is a failure of the test.
        if (first && err != 0) return; // beyond the reader: a clean error
        EXPECT_EQ(err, 0) << file << " " << dir;
        EXPECT_EQ(got, f.second) << file << " " << dir;
      });
      ASSERT_TRUE(ran);
      // The return above leaves only the lambda, so the same condition is needed again here to
      // leave the loop over folders.
      if (first && err != 0) {
        refused++;
        break;
      }
      first = false;
      folders++;
    }
    archives++;
  }
  // Keeps the test from passing on a nearly empty corpus, where the comparisons would hardly run.
  EXPECT_GT(archives, 15);
  // Each archive should add at least one listed folder or one refusal; if an archive yields
  // neither, nothing was compared for it.
  EXPECT_GE(folders + refused, archives);
  EXPECT_LE(refused, 4);
}

// Damaged archives: an error and no rows, never a crash or a hang.
TEST_F(ZipDriver, DamagedArchivesGiveAnErrorAndNoRows) {
  // The corpus archives Python's zipfile cannot open either.
  std::vector<std::string> files;
  std::string folder = CorpusDir() + "/zip";
  std::string script = path("tree.py");
  std::ofstream(script) << kTreeScript;
  if (HaveCorpus() && std::filesystem::exists(folder))
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      if (shell("/usr/bin/python3 " + script + " '" + entry.path().string() + "'").rfind("ERROR", 0) == 0)
        files.push_back(entry.path().string());
  // A small archive cut short at several places, made here.
  makeZip("whole.zip", "z.writestr('a/one.txt', b'one' * 300)\nz.writestr('two.txt', b'two' * 300)\n");
  std::string whole;
  {
    std::ifstream in(path("whole.zip"), std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The cuts fall in different structures: 10 bytes end inside the first 30-byte local header,
  // half ends in the second file's data, 30 bytes off the end remove the 22-byte end record and
  // part of the directory, and 1 byte off leaves an end record that is one byte short.
  for (size_t cut : {(size_t)10, whole.size() / 2, whole.size() - 30, whole.size() - 1}) {
    std::string name = path("cut" + std::to_string(cut) + ".zip");
    std::ofstream(name, std::ios::binary) << whole.substr(0, cut);
    files.push_back(name);
  }
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    int err = 0;
    std::multiset<std::string> got;
    // The column checks are off, because the test is about the error code and the absence of rows.
    ASSERT_TRUE(live([&] { got = listing("file://localhost" + file, "", &err, false); }));
    EXPECT_NE(err, 0);
    EXPECT_TRUE(got.empty());
  }
}

TEST_F(ZipDriver, FoldersFilesAndTheDirParameter) {
  makeZip("a.zip",
          "z.writestr('docs/', b'')\nz.writestr('docs/in.txt', b'inside')\nz.writestr('a.txt', b'12345')\n"
          "z.writestr('b.doc', b'x' * 70000)\n");
  std::string url = "file://localhost" + path("a.zip");
  ASSERT_TRUE(live([&] {
    int err = 0;
    std::multiset<std::string> top = listing(url, "", &err);
    EXPECT_EQ(err, 0);
    // The three are docs, a.txt and b.doc: docs has an entry of its own and is also implied by
    // docs/in.txt, yet it is listed once.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top.count("docs|1|0|-"), 1u);
    // An empty "dir" lists "path".
    EXPECT_EQ(listing(url + "&dir=", "", &err, false), top);
    std::multiset<std::string> docs = listing(url, "docs", &err);
    ASSERT_EQ(docs.size(), 1u);
    // The 11 characters compared cover name, kind and the 6 bytes of "inside"; the time after them
    // depends on when the archive was made.
    EXPECT_EQ(docs.begin()->substr(0, 11), "in.txt|0|6|");
    // A path that is not there: 0x9820 from getConnection.
    listing("file://localhost" + path("none.zip"), "", &err);
    EXPECT_EQ(err, Zip_Err_Archive);
  }));
  // The specifier's location is the archive; the types come from the names.
  ASSERT_TRUE(live([&] {
    // A data source for a missing archive can be created; the error comes only when the connection
    // is requested. The empty parameter string leaves the location in the specifier as the only
    // path.
    DataProvider_DataSource *d = dataSource("ZIP://localhost" + path("nothere.zip"));
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(DataProvider_Connection_create(dp, &c), 0);
    EXPECT_EQ(DataProvider_DataSource_getConnection(d, "", c), Zip_Err_Archive);
    release(&c->base);
    release(&d->base);
    d = dataSource("ZIP://localhost" + path("a.zip"));
    ASSERT_EQ(DataProvider_Connection_create(dp, &c), 0);
    ASSERT_EQ(DataProvider_DataSource_getConnection(d, "", c), 0);
    int err = 0;
    DataProvider_ResultSet *r = query(c, "", &err);
    ASSERT_NE(r, nullptr);
    std::set<std::string> types;
    int32_t size = 0;
    while (DataProvider_ResultSet_Call_next(r) == 0) types.insert(cell(r, 1) + "=" + cell(r, 3));
    // The size is still the full 3 after next() has run through all the rows.
    EXPECT_EQ(DataProvider_ResultSet_Call_getSize(r, &size), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(types.count("b.doc=" + std::to_string(File_getTypeFromFileExtension((const uint16_t *)u"b.doc", nullptr))),
              1u);
    EXPECT_EQ(DataProvider_Connection_Call_begin(c), DataProvider_Err_NotSupported);
    release(&r->base);
    release(&c->base);
    release(&d->base);
  }));
}

// The row objects of every read-only driver share one pattern: a second
// view of the current row that outlives the result set, setters refused.
TEST_F(ZipDriver, RowsAreReadOnlyViewsAndMetadataHasOneRoot) {
  makeZip("r.zip", "z.writestr('one.txt', b'1')\nz.writestr('two.txt', b'22')\n");
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("ZIP://localhost" + path("r.zip"));
    DataProvider_Connection *c = nullptr;
    ASSERT_EQ(DataProvider_Connection_create(dp, &c), 0);
    ASSERT_EQ(DataProvider_DataSource_getConnection(d, "", c), 0);
    int err = 0;
    DataProvider_ResultSet *r = query(c, "SELECT whatever", &err);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(DataProvider_ResultSet_Call_next(r), 0);
    // Kept as text, because the result set moves on and is released before the row is compared.
    std::string firstName = cell(r, 1);
    DataProvider_Row *row = nullptr;
    ASSERT_EQ(DataProvider_Row_create(dp, &row), 0);
    ASSERT_EQ(DataProvider_ResultSet_Call_getRow(r, row), 0);
    EXPECT_EQ(DataProvider_Row_Call_setString(row, 1, "x"), ReadOnly_Err_RowReadOnly);
    EXPECT_EQ(DataProvider_Row_Call_setInt(row, 2, 1), ReadOnly_Err_RowReadOnly);
    EXPECT_EQ(DataProvider_Row_Call_setStringByName(row, "name", "x"), ReadOnly_Err_RowReadOnly);
    // The name is looked up before the write is refused, so an unknown name gives its own error
    // instead of the read-only one.
    EXPECT_EQ(DataProvider_Row_Call_setStringByName(row, "nosuch", "x"), DataProvider_Err_RowName);
    // The result set moves on, then goes: the row keeps its values.
    ASSERT_EQ(DataProvider_ResultSet_Call_next(r), 0);
    release(&r->base);
    int32_t n = 0;
    // The first call, without a buffer, only reports the length; the second fills a buffer of that
    // length.
    ASSERT_EQ(DataProvider_Row_Call_getStringByName(row, "name", nullptr, &n), 0);
    std::string name((size_t)n, '\0');
    ASSERT_EQ(DataProvider_Row_Call_getStringByName(row, "name", &name[0], &n), 0);
    // Compared up to the first zero byte, so a terminator counted in the length does no harm.
    EXPECT_EQ(name.c_str(), firstName);
    release(&row->base);

    // Metadata: catalogues and schemas empty, one root table.
    DataProvider_MetaData *m = nullptr;
    ASSERT_EQ(DataProvider_MetaData_create(dp, &m), 0);
    ASSERT_EQ(DataProvider_Connection_Call_getDatabaseMetadata(c, m), 0);
    DataProvider_ResultSet *t = nullptr;
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &t), 0);
    EXPECT_EQ(DataProvider_MetaData_Call_getCatalogues(m, nullptr, t), 0);
    EXPECT_EQ(DataProvider_MetaData_Call_getSchemas(m, nullptr, t), 0);
    // Starts at -1 so that a size the call never wrote cannot be taken for the expected 0.
    int32_t size = -1;
    EXPECT_EQ(DataProvider_ResultSet_Call_getSize(t, &size), 0);
    EXPECT_EQ(size, 0);
    // The same result set is filled again, now with the one table; null filters leave the search
    // open.
    ASSERT_EQ(DataProvider_MetaData_Call_getTables(m, nullptr, nullptr, nullptr, nullptr, t), 0);
    ASSERT_EQ(DataProvider_ResultSet_Call_first(t), 0);
    // Columns 3 and 5 are empty, hence the doubled separator and the one at the end.
    EXPECT_EQ(cell(t, 1) + "|" + cell(t, 2) + "|" + cell(t, 3) + "|" + cell(t, 4) + "|" + cell(t, 5), "root|file||0|");
    release(&t->base);
    release(&m->base);
    release(&c->base);
    release(&d->base);
  }));
}

} // namespace
