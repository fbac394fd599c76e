// Shared by the package tests: a private engine folder with the local file
// system, packages made there by Python's zipfile or by the package writer,
// and copies of the corpus's packages.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/kelda_context.h"

typedef std::vector<std::pair<std::string, std::string>> Members;

// The command's standard output; status, when given, gets its wait status
// as system() gives it (-1 when it could not be run).
inline std::string RunCommand(const std::string &command, int *status = nullptr) {
  return KeldaTest_runTool(command, status);
}

inline std::string Slurp(const std::string &path) {
  std::string s;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return s;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  fclose(f);
  return s;
}

inline void Spit(const std::string &path, const std::string &data) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

inline bool HaveCorpus() {
  struct stat st;
  return stat((std::string(KELDA_CORPUS_DIR) + "/MANIFEST.tsv").c_str(), &st) == 0;
}

// Corpus packages (.docx, .xlsx, .pptx), relative to the corpus folder.
inline std::vector<std::string> CorpusPackages() {
  std::vector<std::string> out;
  for (const char *folder : {"docx", "xlsx", "pptx"}) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/" + folder;
    DIR *d = opendir(path.c_str());
    if (d == nullptr) continue;
    while (struct dirent *e = readdir(d)) {
      if (e->d_name[0] != '.') out.push_back(std::string(folder) + "/" + e->d_name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A package's name as UTF-8 text: "/" + ...
inline std::string Utf8Name(const uint16_t *w) { return Utf8Of(w); }

class OpcTest : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-opc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  }

  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    RunCommand("rm -rf '" + dir + "'");
  }

  int openFile(const std::string &name, uint32_t mode, File **file) {
    Url *u = UrlOf(("file://localhost/" + name).c_str());
    int err = File_open(u, mode, file, nullptr, ctx);
    Url_destroy(u);
    return err;
  }

  // A ZIP file in the engine folder made by Python's zipfile, members in
  // the given order, deflated.
  void makeZip(const std::string &name, const Members &members) {
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    int i = 0;
    for (const auto &m : members) {
      std::string data = dir + "/.member" + std::to_string(i++);
      Spit(data, m.second);
      script += "z.writestr(" + pyString(m.first) + ", open(" + pyString(data) + ", 'rb').read())\n";
    }
    script += "z.close()\n";
    Spit(dir + "/.make.py", script);
    RunCommand("/usr/bin/python3 '" + dir + "/.make.py' '" + dir + "/" + name + "'");
    RunCommand("rm -f '" + dir + "'/.member* '" + dir + "/.make.py'");
  }

  static std::string pyString(const std::string &s) {
    std::string out = "b'";
    char hex[8];
    for (unsigned char c : s) {
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
    return out + "'.decode('utf-8')";
  }

  // Opens a package file of the engine folder for reading.
  int openPackage(const std::string &name, File **file, Opc **package) {
    *package = nullptr;
    int err = openFile(name, File_Mode_Read, file);
    if (err != 0) return err;
    err = Opc_createFromFile(ctx, *file, Opc_Mode_Read, package);
    if (err != 0) {
      File_close(*file);
      *file = nullptr;
    }
    return err;
  }

  // Opens a copy of a file from outside the engine folder as a package.
  int openCopiedPackage(const std::string &path, File **file, Opc **package) {
    Spit(dir + "/.copy", Slurp(path));
    return openPackage(".copy", file, package);
  }

  void closePackage(File *file, Opc *package) {
    EXPECT_EQ(Opc_destroy(package), 0);
    if (file != nullptr) {
      EXPECT_EQ(File_close(file), 0);
    }
  }

  // A part's bytes read in pieces of chunk bytes; *err the first failure.
  static std::string readPart(Opc *package, const char *name, size_t chunk, int *err) {
    std::string out;
    Opc_Part *part = nullptr;
    *err = Opc_Part_open(package, U16(name), &part);
    if (*err != 0) return out;
    std::vector<unsigned char> buffer(chunk);
    for (;;) {
      size_t got = 0;
      *err = Opc_Part_read(part, buffer.data(), chunk, &got);
      out.append((const char *)buffer.data(), got);
      if (*err != 0 || got < chunk) break;
    }
    int closed = Opc_Part_close(part);
    if (*err == 0) *err = closed;
    return out;
  }

  static std::vector<std::string> partNames(Opc *package) {
    std::vector<std::string> out;
    uint16_t *list = nullptr;
    EXPECT_EQ(Opc_getAllPartNames(package, &list), 0);
    for (const uint16_t *p = list; p != nullptr && *p != 0; p += ustrlen(p) + 1) out.push_back(Utf8Of(p));
    Pal_Mem_free(list);
    return out;
  }

  static std::string contentType(Opc *package, const char *name) {
    uint16_t *type = nullptr;
    int err = Opc_getContentType(package, U16(name), &type);
    if (err != 0) return "error " + std::to_string(err);
    return Utf8Take(type);
  }

  // Writes a package with the given parts (each part's content type an
  // Override when the second string of types is not empty).
  void writePackage(const std::string &name, const Members &parts,
                    const Members &overrides = Members()) {
    File *file = nullptr;
    ASSERT_EQ(openFile(name, File_Mode_Write, &file), 0);
    Opc *package = nullptr;
    ASSERT_EQ(Opc_createFromFile(ctx, file, Opc_Mode_Write, &package), 0);
    for (const auto &p : parts) {
      Opc_Part *part = nullptr;
      ASSERT_EQ(Opc_Part_create(package, U16(p.first.c_str()), &part), 0) << p.first;
      ASSERT_EQ(Opc_Part_write(part, p.second.data(), p.second.size()), 0);
      ASSERT_EQ(Opc_Part_close(part), 0);
    }
    for (const auto &o : overrides) {
      ASSERT_EQ(Opc_addContentType(package, Opc_ContentType_Override, U16(o.second.c_str()),
                                   U16(o.first.c_str())),
                0);
    }
    ASSERT_EQ(Opc_destroy(package), 0);
    ASSERT_EQ(File_close(file), 0);
  }
};
