// Shared by the workbook reader's tests: packages written by Python's
// zipfile into a private engine folder and read through the import driver,
// with a look at the import context before it is freed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/spreadsheetml/ssml_internal.h"

inline const char *SsmlNs() {
  return "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
}

// A relationships part holding rels, and one relationship of a type of the
// office-document relationship namespace.
inline std::string SheetRels(const std::string &rels) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         rels + "</Relationships>";
}

inline std::string Rel(const std::string &id, const std::string &type, const std::string &target) {
  return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
         type + "\" Target=\"" + target + "\"/>";
}

// A graphic frame naming chart part rid; some writers leave its transform
// empty.
inline std::string SsmlChartFrame(const std::string &rid, bool emptyXfrm = false) {
  return "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
         "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>" +
         std::string(emptyXfrm ? "<xdr:xfrm/>" : "<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm>") +
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
         "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"" + rid + "\"/>"
         "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>";
}

// A workbook part with the given children of <workbook>.
inline std::string WorkbookPart(const std::string &body) {
  return std::string("<?xml version=\"1.0\"?><workbook ") + SsmlNs() + ">" + body + "</workbook>";
}

class SsmlTest : public EdrTest {
protected:
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-xlsx-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    EdrTest::SetUp();
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    // The number formats of the locale's dates live in the property store.
    run([this] { ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"xlsxtest"); });
  }

  void TearDown() override {
    run([this] {
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = nullptr;
    });
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    EdrTest::TearDown();
    RunCommand("rm -rf '" + dir + "'");
  }

  // A package of the workbook part and the given other parts (name from
  // the root, e.g. "/xl/styles.xml"), related to the workbook by the type
  // suffix after ':' in the key ("/xl/styles.xml:styles"). Sheets named in
  // the workbook as rId<n> need their own entries ("rId1=/xl/ws1.xml:worksheet");
  // a key "!/name" is a part written as it is (a sheet's relationships).
  void writeWorkbook(const std::string &workbook, const std::map<std::string, std::string> &parts = {}) {
    std::string types =
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
    std::string rels = "<?xml version=\"1.0\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::map<std::string, std::string> files;
    int n = 100;
    for (const auto &p : parts) {
      if (p.first[0] == '!') { // a part of its own, related to nothing by the workbook
        files[p.first.substr(1)] = p.second;
        continue;
      }
      std::string key = p.first, id = "rId" + std::to_string(n++);
      size_t eq = key.find('=');
      if (eq != std::string::npos) id = key.substr(0, eq), key = key.substr(eq + 1);
      size_t colon = key.find(':');
      std::string name = key.substr(0, colon), type = key.substr(colon + 1);
      rels += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/" + type + "\" Target=\"" + name + "\"/>";
      if (!p.second.empty()) files[name] = p.second;
    }
    rels += "</Relationships>";
    files["/[Content_Types].xml"] = types;
    files["/_rels/.rels"] = "<?xml version=\"1.0\"?><Relationships "
                            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                            "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    files["/xl/workbook.xml"] = workbook;
    files["/xl/_rels/workbook.xml.rels"] = rels;
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
    int i = 0;
    for (const auto &f : files) {
      std::string file = dir + "/part" + std::to_string(i++);
      Spit(file, f.second);
      script += "z.write('" + file + "', '" + f.first.substr(1) + "')\n";
    }
    script += "z.close()\n";
    Spit(dir + "/make.py", script);
    RunCommand("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "/p.xlsx'");
  }

  void copyPackage(const std::string &path) { Spit(dir + "/p.xlsx", Slurp(path)); }

  // Reads dir/p.xlsx through the driver; look sees the import context
  // just before it is freed. The import's result, or the package's open
  // error (as a negative number).
  int translate(std::function<void(const Ssml_Context *)> look = nullptr) {
    int result = -1;
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      Url *u = UrlOf("file://localhost/p.xlsx");
      File *file = nullptr;
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      int err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
      if (err == 0) {
        result = Ssml_translate(
            ooxml,
            [](const Ssml_Context *c, int, void *data) {
              auto *f = (std::function<void(const Ssml_Context *)> *)data;
              if (*f) (*f)(c);
            },
            &look);
        Ooxml_Context_destroy(ooxml);
      } else {
        result = -err;
      }
      File_close(file);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return result;
  }
};
