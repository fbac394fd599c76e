/*
 * Writes a document to a stream as readable text: its heading data, style sheets and rules, master
 * pages, fills, object tree and unattached objects. Edr_dump and Edr_dumpTree work under the
 * document's read lock and pass on to Edr_dumpInternal, which takes no lock itself; Edr_dumpObject
 * prints a single subtree, also without locking. The options and running counts travel in a
 * DumpState while dumpObject and dumpGroup call each other down the tree. Rule texts are printed
 * ahead of the tree, whose groups carry just a short label for their attribute and inline rules.
 */
#include "libraries/edr/dump/edr_dump.h"

#include <string.h>

#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_abort.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring_text.h"
#include "libraries/edr/style/edr_style_dump.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Indexed by the object type number; dumpObject checks the range before it looks here.
const char *const kindNames[10] = {"Null",  "Group",    "Path",        "Text",        "View",
                                   "Style", "ImageUrl", "CompactText", "CompactPath", "CompactTable"};
// Indexed by manager type. Entry 0 is blank because dumpGroup prints nothing for a group without a
// manager.
const char *const managerNames[10] = {"", "Widget", "Fieldset", "Movie", "BrowserPlugin",
                                      "Form", "Script", "Annotation", "Link", "Drawing"};

// In the same order as the event table in cde_event.cpp, so a handler's type picks its label
// directly: 20 gives the click entry. A type added there needs an entry here and a wider range
// check in dumpGroup.
const char *const eventNames[30] = {
    "Edr_Event_Load     ", "Edr_Event_Unload   ", "Edr_Event_Abort    ", "Edr_Event_Error    ",
    "Edr_Event_Select   ", "Edr_Event_Change   ", "Edr_Event_Submit   ", "Edr_Event_Reset    ",
    "Edr_Event_Focus    ", "Edr_Event_Blur     ", "Edr_Event_Resize   ", "Edr_Event_Scroll   ",
    "Edr_Event_Keydown  ", "Edr_Event_Keypress ", "Edr_Event_Keyup    ", "Edr_Event_Mousedown",
    "Edr_Event_Mouseover", "Edr_Event_Mousemove", "Edr_Event_Mouseup  ", "Edr_Event_Mouseout ",
    "Edr_Event_Click    ", "Edr_Event_Dblclick ", "Edr_Event_FocusIn  ", "Edr_Event_FocusOut ",
    "Edr_Event_Activate ", "Edr_Event_Addition ", "Edr_Event_Modification ", "Edr_Event_Removal  ",
    "Edr_Event_HardFocusGain ", "Edr_Event_HardFocusLose "};

// The options and counters of one dump. It is filled by position wherever it is created, so a new
// or moved field means changing each of those initialisers.
struct DumpState {
  Edr *doc;
  int stream;
  Edr_Obj highlight;
  int childDocuments;
  int refcounts;
  int addresses;
  int32_t attrCount;   // groups with an attribute style rule met so far
  int32_t inlineCount; // groups with an inline style rule met so far
};

// A URL as text without its user information: credentials never reach
// diagnostic output.
void printUrl(int stream, const Url *url) {
  char *text = Url_toUtf8String(url, Url_All);
  if (text == nullptr) {
    ufprintfchar(stream, "(unset)");
    return;
  }
  // The scan ends at the first slash, question mark or hash, so an at-sign further along in a path
  // or query is left alone. Within that stretch the last at-sign wins: u:a@b@h/p comes out as h/p.
  char *start = strstr(text, "://");
  if (start != nullptr) {
    start += 3;
    char *end = start, *at = nullptr;
    for (; *end != 0 && *end != '/' && *end != '?' && *end != '#'; end++)
      if (*end == '@') at = end;
    // Source and destination overlap, hence memmove; the extra 1 carries the terminator along.
    if (at != nullptr) memmove(start, at + 1, strlen(at + 1) + 1);
  }
  ufprintfchar(stream, "%s", text);
  Pal_Mem_free(text);
}

// Prints nothing when the document has no dictionary or the id yields no string. The looked-up
// text belongs to this function, which frees it.
void printDictString(DumpState *s, int32_t id) {
  uint16_t *text = s->doc->dictionary != nullptr ? Ustrdict_getString(s->doc->dictionary, id) : nullptr;
  if (text != nullptr) ufprintfchar(s->stream, "%S", text);
  Pal_Mem_free(text);
}

// Compares pointers, not contents: an equal rule held in a separate record is not shared and gives
// -1.
int sharedIndex(Edr *doc, const Edr_StyleRule *rule) {
  for (int i = 0; i < doc->sharedRuleCount; i++)
    if (doc->sharedRules[i].rule == rule) return i;
  return -1;
}

// Declared ahead because dumpGroup and dumpObject recurse into each other.
void dumpObject(DumpState *s, Edr_Obj obj, int indent);

// Continues the line that dumpObject began, so the group's properties follow its kind name. Event
// handlers then get lines of their own, and the children come last, indented two further.
void dumpGroup(DumpState *s, Edr_Obj obj, int indent) {
  int stream = s->stream;
  Edr_Group *g = Edr_getGroupData(obj);
  const Edr_GroupOptional *o = g->optional;
  if (g->type != 0) {
    ufprintfchar(stream, " type ");
    // A namespace goes in front of the type, separated by a colon.
    if (o != nullptr && o->nameSpace != 0) {
      printDictString(s, o->nameSpace);
      ufprintfchar(stream, ":");
    }
    printDictString(s, g->type);
    if (s->addresses) ufprintfchar(stream, " (%d)", g->type);
  }
  if (o != nullptr) {
    // Attributes of a kind other than 0 are left out of the listing.
    for (const Edr_Attribute *a = o->attributes; a != nullptr; a = a->next)
      if (a->kind == 0) ufprintfchar(stream, " %S='%S'", a->name, a->value);
    if (o->attributeRule != nullptr) {
      ufprintfchar(stream, " props='");
      Edr_Style_dumpRule(s->doc->dictionary, o->attributeRule, 0, 0, stream);
      ufprintfchar(stream, "' ");
    }
    if (o->attrStyleRule != nullptr) {
      s->attrCount++;
      // A shared rule is labelled with its index in the document's shared list, the same number
      // that Edr_dumpInternal prints beside the rule's text.
      int i = sharedIndex(s->doc, o->attrStyleRule);
      if (i >= 0)
        ufprintfchar(stream, " %s:(shared)%04d ", "attr", i);
      else
        ufprintfchar(stream, " attr:%04d ", s->attrCount);
    }
    if (o->inlineStyleRule != nullptr) {
      s->inlineCount++;
      int i = sharedIndex(s->doc, o->inlineStyleRule);
      if (i >= 0)
        ufprintfchar(stream, " %s:(shared)%04d ", "inline", i);
      else
        ufprintfchar(stream, " inline:%04d ", s->inlineCount);
    }
  }
  // This buffer is lent to the lookup and must live as long as names, which may point into it. The
  // list of names ends at a 0 entry.
  int32_t one[2];
  const int32_t *names = Edr_Group_styleNames(g, one);
  // A group with an id but no style names still prints the word styles, followed by nothing.
  if ((o != nullptr && o->id != 0) || names != nullptr) {
    ufprintfchar(stream, " styles");
    for (const int32_t *n = names; n != nullptr && *n != 0; n++) {
      ufprintfchar(stream, " ");
      printDictString(s, *n);
    }
  }
  if (o != nullptr) {
    if (o->id != 0) {
      ufprintfchar(stream, " id='");
      printDictString(s, o->id);
      ufprintfchar(stream, "'");
    }
    if (o->name != 0) {
      ufprintfchar(stream, " name='");
      printDictString(s, o->name);
      ufprintfchar(stream, "'");
    }
    if (o->hyperlink != nullptr) {
      ufprintfchar(stream, " href='");
      printUrl(stream, o->hyperlink);
      ufprintfchar(stream, "'");
    }
    if (o->target != 0) {
      ufprintfchar(stream, " target='");
      printDictString(s, o->target);
      ufprintfchar(stream, "'");
    }
    if (o->altText != nullptr) ufprintfchar(stream, " alt='%S'", o->altText);
  }
  if (obj->flags & Edr_Flag_HasPrivData) {
    ufprintfchar(stream, " privData=");
    // The description is a string owned here and freed after printing.
    char *text = Edr_Obj_getPrivDataDump(s->doc, obj);
    if (text != nullptr)
      ufprintfchar(stream, "(%s)", text);
    else if (!s->addresses)
      ufprintfchar(stream, "(Unknown)");
    Pal_Mem_free(text);
  }
  int manager = Edr_getManagerType(obj);
  if (manager != 0) ufprintfchar(stream, " manager=%s", manager < 10 ? managerNames[manager] : "Unknown");
  const Edr_EventHandler *h = o == nullptr ? nullptr : (const Edr_EventHandler *)o->eventHandlers;
  if (h != nullptr) {
    ufprintfchar(stream, "\n");
    ufprintfchar(stream, "%*sEvent Handlers:\n", indent + 2, "");
    for (; h != nullptr; h = h->next) {
      // The type comes from the handler record, so it is range-checked before it indexes the label
      // table.
      const char *event = h->type >= 0 && h->type < 30 ? eventNames[h->type] : "Invalid_event_type ";
      // A width of indent + 4 applied to an empty string produces the leading spaces. Phase 1
      // prints as capture, any other as no capture.
      ufprintfchar(stream, "%*s%s[%scapture] : '%S'\n", indent + 4, "", event, h->phase == 1 ? "" : "no ",
                   h->text != nullptr ? h->text : (const uint16_t *)u"");
    }
  }
  for (Edr_Obj c = g->first; c != nullptr; c = c->next) dumpObject(s, c, indent + 2);
}

// An object must be among its parent's children, and the last of them when
// it has no next sibling; a tree that breaks this cannot be trusted further.
void checkLinks(Edr_Obj obj) {
  Edr_Obj parent = obj->parent;
  // An object without a parent, such as a root, has no links to check.
  if (parent == nullptr) return;
  const Edr_Group *g = Edr_getGroupData(parent);
  // Each child is searched for from the front of its parent's list, so a wide group costs
  // quadratic time: 1000 children take 1 + 2 + ... + 1000 = 500500 steps.
  Edr_Obj c = g->first;
  while (c != nullptr && c != obj) c = c->next;
  if (c != obj) {
    // The message goes to stream 2 and not to the dump's own stream.
    ufprintfchar(2, "Object is not linked into tree correctly(1)%p!=%p.\n", (void *)c, (void *)obj);
    Pal_abort();
  }
  if (obj->next == nullptr && g->last != obj) {
    ufprintfchar(2, "Object is not linked into group correctly(2) %p!=%p.\n", (void *)g->last, (void *)obj);
    Pal_abort();
  }
}

// Links are checked before anything is printed, so a broken object stops the dump before its own
// line appears. Each object opens with a line break, which is why callers end the output with one.
void dumpObject(DumpState *s, Edr_Obj obj, int indent) {
  int stream = s->stream;
  checkLinks(obj);
  unsigned kind = Edr_getObjectType(obj);
  const char *name = kind < 10 ? kindNames[kind] : "UnknownObjectType";
  ufprintfchar(stream, "\n");
  // Both formats take the same arguments and differ only in the asterisks before the kind name. A
  // null highlight marks nothing.
  ufprintfchar(stream, obj == s->highlight ? "%*s****%s," : "%*s%s,", indent, "", name);
  if (s->addresses) ufprintfchar(stream, "@ %p ", (void *)obj);
  // A count of 0 is not printed even when counts are asked for.
  if (s->refcounts && Edr_Object_refCount(obj) != 0) ufprintfchar(stream, " refcount = %u", Edr_Object_refCount(obj));
  switch (kind) {
  case Edr_ObjectType_Group:
    dumpGroup(s, obj, indent);
    break;
  case Edr_ObjectType_Path:
    (void)Wasp_Path_dump(stream, (const Wasp_Path *)Edr_getPathData(obj)); // a debug dump: nothing to tell
    break;
  case Edr_ObjectType_Text: {
    const Edr_Text *t = Edr_getTextData(obj);
    ufprintfchar(stream, " '");
    // Text without a directly readable character array is expanded into a temporary copy. In the
    // other case wide stays null and the free below has nothing to release.
    uint16_t *wide = t->chars == nullptr ? Edr_Text_dupChars(t, 0, t->length) : nullptr;
    Ustring_dump(stream, t->chars != nullptr ? t->chars : wide, '\'');
    Pal_Mem_free(wide);
    ufprintfchar(stream, "'");
    break;
  }
  case Edr_ObjectType_View: {
    const Edr_View *v = Edr_getViewData(obj);
    ufprintfchar(stream, " transform = , section %d page %d source url: %S", v->section, v->page,
                 v->sourceUrl != nullptr ? v->sourceUrl : (const uint16_t *)u"");
    // The child goes through Edr_dumpTree, so it is read under its own lock and with fresh
    // counters. Reference counts are switched on for it whatever the outer dump asked for, while
    // the childDocuments option is passed on, so nested children appear too.
    if (s->childDocuments && v->document != nullptr) {
      ufprintfchar(stream, "\n<<<<<<<<<<<<< Child edr >>>>>>>>>>>>>\n");
      Edr_dumpTree(v->document, stream, s->childDocuments, 1, s->addresses);
      ufprintfchar(stream, "<<<<<<<<<< End of child edr >>>>>>>>>\n");
    }
    break;
  }
  case Edr_ObjectType_Style:
    Edr_Style_dumpProperty(Edr_getStyleData(obj), stream, 0);
    break;
  case Edr_ObjectType_Image: {
    const Edr_ImageData *image = Edr_getImageUrlData(obj);
    if (image->source != nullptr) {
      ufprintfchar(stream, " ");
      printUrl(stream, image->source);
    } else {
      ufprintfchar(stream, " (null)");
    }
    break;
  }
  case Edr_ObjectType_CompactTable: {
    const Edr_Hooks *hooks = Edr_hooksOfDocument(s->doc);
    // Without hooks only the kind name is shown for a compact table.
    if (hooks != nullptr) hooks->compactTableDump(stream, *Edr_getCompactTableData(obj));
    break;
  }
  case Edr_ObjectType_CompactPath:
    ufprintfchar(stream, "Compact path, %d words", (*Edr_getCompactPathData(obj))->count);
    break;
  default:
    break;
  }
}

int sharedIn(Edr *doc, const Edr_StyleRule *rule) { return sharedIndex(doc, rule) >= 0; }

// Prints the text of each attribute rule, or each inline rule when inlineRules is set, in the
// subtree under root. Shared rules are skipped, because Edr_dumpInternal lists them separately.
// The number n is local and advances only for a rule that is printed.
void numberedRules(DumpState *s, Edr_Obj root, int inlineRules) {
  int32_t n = 0;
  // Pre-order walk without a stack: groups only.
  for (Edr_Obj o = root; o != nullptr;) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      const Edr_GroupOptional *opt = Edr_getGroupData(o)->optional;
      const Edr_StyleRule *rule = opt == nullptr ? nullptr : inlineRules ? opt->inlineStyleRule : opt->attrStyleRule;
      if (rule != nullptr && !sharedIn(s->doc, rule)) {
        if (inlineRules)
          ufprintfchar(s->stream, "%*s[inline:%04d]: ", 0, "", ++n);
        else
          ufprintfchar(s->stream, "[attr:%04d]: ", ++n);
        Edr_Style_dumpRule(s->doc->dictionary, rule, 0, 0, s->stream);
      }
      // Goes down before going sideways; an empty group falls through to the climb below, like an
      // object that is not a group.
      Edr_Obj first = Edr_getFirstObjectInGroup(o);
      if (first != nullptr) {
        o = first;
        continue;
      }
    }
    while (o != nullptr && o != root && Edr_getNextObjectInGroup(o) == nullptr) o = Edr_getParentObject(o);
    // The climb stops at root, so the walk never strays into root's own siblings. With root
    // holding A and B, and A holding a, the order is root, A, a, B: after a it climbs to A and
    // steps to B, and after B it climbs to root and ends.
    o = o == nullptr || o == root ? nullptr : Edr_getNextObjectInGroup(o);
  }
}

} // namespace

// Takes no lock, so the caller must keep the tree from changing meanwhile. A null object prints
// nothing.
void Edr_dumpObject(int stream, Edr *doc, Edr_Obj object, int indent, Edr_Obj highlight, int childDocuments,
                    int refcounts, int addresses) {
  DumpState s = {doc, stream, highlight, childDocuments, refcounts, addresses, 0, 0};
  if (object != nullptr) dumpObject(&s, object, indent);
}

// Reads the document without locking; Edr_dumpTree holds the read lock around the call. Missing
// heading values are written as (unset), so the heading lines appear in every dump.
void Edr_dumpInternal(Edr *doc, int stream, Edr_Obj highlight, int childDocuments, int refcounts, int addresses) {
  if (addresses)
    ufprintfchar(stream, "Dumping edr %p\n", (void *)doc);
  else
    ufprintfchar(stream, "Dumping edr\n");
  ufprintfchar(stream, "Document encoding: '%s'\n", Uconv_getEncodingName(doc->encoding));
  if (doc->title != nullptr)
    ufprintfchar(stream, "Document title: '%S'\n", doc->title);
  else
    ufprintfchar(stream, "Document title: (unset)\n");
  const Url *urls[2] = {doc->sourceUrl, doc->baseUrl};
  const char *labels[2] = {"Document source url: ", "Document base url: "};
  for (int i = 0; i < 2; i++) {
    ufprintfchar(stream, "%s", labels[i]);
    if (urls[i] != nullptr)
      printUrl(stream, urls[i]);
    else
      ufprintfchar(stream, "(unset)");
    ufprintfchar(stream, "\n");
  }
  if (doc->baseTarget != nullptr)
    ufprintfchar(stream, "Document base target: %S\n", doc->baseTarget);
  else
    ufprintfchar(stream, "Document base target: (unset)\n");
  const char *rule = "-----------------------------------------------------\n";
  ufprintfchar(stream, "%s", rule);
  Edr_StyleData *data = doc->styleData;
  // A document without style data skips the loop through the null test.
  for (int i = 0; data != nullptr && i < data->count; i++) {
    Edr_Style_DumpState state = {i, doc->dictionary, stream, addresses};
    Edr_Style_dumpSheet(data->sheets[i], &state);
    ufprintfchar(stream, "%s", rule);
  }
  for (int i = 0; i < doc->sharedRuleCount; i++) {
    ufprintfchar(stream, "[shared:%04d refs=%d]: ", i, doc->sharedRules[i].uses);
    Edr_Style_dumpRule(doc->dictionary, doc->sharedRules[i].rule, 0, 0, stream);
  }
  // numberedRules keeps its own count, so the counters in this state are still 0 when the main
  // tree starts. The unattached objects at the end use the same state and carry on from where the
  // tree left them.
  DumpState s = {doc, stream, highlight, childDocuments, refcounts, addresses, 0, 0};
  numberedRules(&s, doc->root, 0);
  numberedRules(&s, doc->root, 1);
  ufprintfchar(stream, "Master Page list:");
  if (doc->masterPages == nullptr) ufprintfchar(stream, " (unset)\n");
  for (const Edr_MasterPage *m = doc->masterPages; m != nullptr; m = m->next) {
    ufprintfchar(stream, "\n  number = %u", (unsigned)m->number);
    const char *labels[3] = {"\n    header:", "\n    footer:", "\n    watermark:"};
    Edr_Obj groups[3] = {m->header, m->footer, m->watermark};
    for (int k = 0; k < 3; k++) {
      ufprintfchar(stream, "%s", labels[k]);
      if (groups[k] == nullptr) {
        ufprintfchar(stream, " (unset)\n");
        continue;
      }
      ufprintfchar(stream, "\n");
      // Every header, footer and watermark gets a new state, so its counters restart at 0. Child
      // documents are turned off and reference counts turned on here, whatever the caller chose.
      DumpState inner = {doc, stream, highlight, 0, 1, addresses, 0, 0};
      numberedRules(&inner, groups[k], 0);
      numberedRules(&inner, groups[k], 1);
      dumpObject(&inner, groups[k], 4);
    }
    if (m->next == nullptr) ufprintfchar(stream, "\n");
  }
  ufprintfchar(stream, "Fill list:");
  if (doc->fills == nullptr) ufprintfchar(stream, " (unset)\n");
  for (const Edr_Fill *f = doc->fills; f != nullptr; f = f->next) {
    ufprintfchar(stream, "\n  number = %d", f->number);
    if (f->group == nullptr) {
      ufprintfchar(stream, " (unset)\n");
      continue;
    }
    // Fills also start with fresh counters and without child documents, but follow the caller's
    // choice on reference counts. Unlike for master pages, no rule texts are printed ahead of the
    // group.
    DumpState inner = {doc, stream, highlight, 0, refcounts, addresses, 0, 0};
    dumpObject(&inner, f->group, 4);
    if (f->next == nullptr) ufprintfchar(stream, "\n\n");
  }
  ufprintfchar(stream, "=====================================================\n");
  dumpObject(&s, doc->root, 0);
  ufprintfchar(stream, "\n");
  if (doc->unattached != nullptr) {
    ufprintfchar(stream, "Unattached list:");
    // Unattached objects are chained through their next links, and each is printed as a tree of
    // its own at the left margin.
    for (Edr_Obj o = doc->unattached; o != nullptr; o = o->next) dumpObject(&s, o, 0);
    ufprintfchar(stream, "\n");
  }
}

void Edr_dumpTree(Edr *doc, int stream, int childDocuments, int refcounts, int addresses) {
  // The null test has to come before the lock, which needs a document.
  if (doc == nullptr) return;
  Edr_readLockDocument(doc);
  Edr_dumpInternal(doc, stream, nullptr, childDocuments, refcounts, addresses);
  Edr_readUnlockDocument(doc);
}

// The plain form: reference counts are shown, while child documents and object addresses are left
// out.
void Edr_dump(Edr *doc, int stream) { Edr_dumpTree(doc, stream, 0, 1, 0); }
