// The objects a shape emits into the document model, one line each, for the
// emission tests: "Name=value" for a style, "path" for a path (compact or not), "image" for
// an image. A deep trace also enters groups: "group" (then the opacity of
// its inline style rule when it has one), its objects, then "end".
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

static inline void escherTrace(Edr *doc, Edr_Obj group, bool deep, std::vector<std::string> &out) {
  for (Edr_Obj o = Edr_getFirstObjectInGroup(group); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    int kind = Edr_getObjectType(o);
    if (kind == Edr_ObjectType_Style) {
      const Edr_Style_Property *p = Edr_getStyleData(o);
      std::string s = Edr_Style_typeString(p->type);
      if (p->type == Edr_StyleP_KeldaGradient) {
        // named only
      } else if (p->type == Edr_StyleP_KeldaTransform) {
        const int32_t *t = (const int32_t *)p->value.p;
        s += "=" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + "," +
             std::to_string(t[3]);
      } else if (p->valueCode > 27) s += std::string("=") + Edr_Style_valueString(p->valueCode);
      else if (p->type == Edr_StyleP_Position) s += "=" + std::to_string(p->value.i) + "," + std::to_string(p->extra.i);
      else if (p->valueCode == Edr_StyleV__Color) {
        char buf[16];
        snprintf(buf, sizeof buf, "=#%02x%02x%02x%02x", p->value.bytes[0], p->value.bytes[1], p->value.bytes[2],
                 p->value.bytes[3]);
        s += buf;
      } else if (p->valueCode == Edr_StyleV__ColorIndex) {
        s += "=index " + std::to_string(p->value.u & 0xFFFF);
      } else {
        s += "=" + std::to_string(p->value.i);
      }
      out.push_back(s);
    } else if (kind == Edr_ObjectType_Path || kind == Edr_ObjectType_CompactPath) {
      out.push_back("path");
    } else if (kind == Edr_ObjectType_Image) {
      out.push_back("image");
    } else if (kind == Edr_ObjectType_Group && deep) {
      out.push_back("group");
      Edr_StyleRule *rule = nullptr;
      if (Edr_Internal_Obj_getGroupStyleRule(doc, o, Edr_RuleKind_InlineStyle, &rule) == 0 && rule != nullptr) {
        if (const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaOpacity))
          out.push_back("KeldaOpacity=" + std::to_string(p->value.i));
        Edr_StyleRule_destroy(rule);
      }
      escherTrace(doc, o, true, out);
      out.push_back("end");
    } else {
      out.push_back("object");
    }
  }
}

static inline std::vector<std::string> escherTrace(Edr *doc, Edr_Obj group, bool deep = false) {
  std::vector<std::string> out;
  escherTrace(doc, group, deep, out);
  return out;
}
