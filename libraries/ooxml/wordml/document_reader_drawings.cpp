// Drawings and pictures of the story-part reader: w:drawing objects, VML
// pictures and objects, and the page background.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <stdlib.h>
#include <string.h>

namespace document_reader {

int startDrawing(Parse *p, const char *name, const char **a, int *skip) {
  Block *run = runBlock(p);
  if (run == nullptr || p->tc->ooxml == nullptr) {
    *skip = 1;
    return 0;
  }
  if (p->draw.drawing == nullptr) {
    p->draw.drawing = (WpDrawingInfo *)Pal_Mem_calloc(1, sizeof *p->draw.drawing);
    if (p->draw.drawing == nullptr) return Error_OutOfMemory;
  }
  int err = WpDrawingInfo_initialise(p->draw.drawing, p->tc, p->partName, p->reader.prefixes, run->obj);
  if (err != 0) {
    WpDrawingInfo_finalise(p->draw.drawing);
    return err;
  }
  // The drawing's relationships come from the part's list, read once.
  Opc_Rels *rels = nullptr;
  if (p->partName != nullptr && partRels(p, &rels) == 0) p->draw.drawing->partRels = rels;
  p->draw.inDrawing = 1;
  Document_enterMode(p, Mode_Drawing);
  // The markup is kept for saving, from w:drawing down.
  XmlTree_destroy(p->draw.kept);
  p->draw.kept = nullptr;
  err = XmlTree_create(&p->draw.kept);
  if (err == 0) err = XmlTree_startElement(p->draw.kept, nullptr, name, a);
  return err;
}

namespace {

// The Url of the image the kept markup's first blip embeds, or null.
int keptImageUrl(Parse *p, Url **out) {
  *out = nullptr;
  if (p->draw.kept == nullptr || p->partName == nullptr || p->tc->package == nullptr) return 0;
  struct Find {
    char *id;
  } find = {nullptr};
  int err = XmlTree_iterate(
      p->draw.kept,
      [](void *user, const char *, const char *name, const char **a) {
        Find *f = (Find *)user;
        if (f->id != nullptr || !localNameIs(name, "blip")) return 0;
        for (; a != nullptr && a[0] != nullptr; a += 2) {
          if (strchr(a[0], ':') == nullptr || !localNameIs(a[0], "embed") || a[1] == nullptr) continue;
          f->id = Ustring_strdup(a[1]);
          return f->id != nullptr ? 0 : (int)Error_OutOfMemory;
        }
        return 0;
      },
      nullptr, nullptr, &find);
  if (err == 0 && find.id != nullptr) {
    err = relUrl(p, find.id, out);
    // A relationship that is missing or names nothing is no image.
    if (err != 0 && err != Error_OutOfMemory) err = 0;
  }
  Pal_Mem_free(find.id);
  return err;
}

} // namespace

int endDrawing(Parse *p) {
  p->draw.inDrawing = 0;
  Document_leaveMode(p, Mode_Drawing);
  Block *run = runBlock(p);
  Edr *doc = p->tc->document;
  Edr_Obj picture = nullptr;
  int err = run != nullptr ? Edr_Primitive_group(doc, run->obj, Edr_InsertPosition_LastChild, 0, &picture)
                           : Wordml_Error_Misplaced;
  int32_t type = 0;
  if (err == 0) {
    int hidden = RunPr_isSet(&run->rPr, RunPr_Vanish);
    err = WpDrawing_drawObject(p->draw.drawing, doc, run->obj, picture, hidden);
    if (err != Error_OutOfMemory && err != Error_Shutdown) {
      const char *uri = Drawingml_AutoShape_getDrawingType(&p->draw.drawing->shape, 1);
      if (uri != nullptr) {
        const char *slash = strrchr(uri, '/');
        const char *kind = slash != nullptr ? slash + 1 : uri;
        type = strcmp(kind, "lockedCanvas") == 0 ? Wordml_Group_DrawingCanvas
               : strcmp(kind, "chart") == 0      ? Wordml_Group_DrawingChart
               : strcmp(kind, "diagram") == 0    ? Wordml_Group_DrawingDiagram
               : strcmp(kind, "picture") == 0    ? Wordml_Group_DrawingPicture
                                                 : 0;
      }
      int e = Edr_Obj_setGroupType(doc, run->obj, type);
      if (err == 0) err = e;
    }
  }
  if (err == 0 && run != nullptr && p->draw.kept != nullptr) {
    // The markup's relationship ids belong to this package: a copy pasted
    // into another document is told apart by it, and a picture's copy
    // finds its image through the Url kept here.
    // Without a name the markup counts as this document's, as it is.
    uint16_t *package = nullptr;
    Url *image = nullptr;
    err = Wordml_packageName(p->tc->package, &package);
    if (err != 0 && err != Error_OutOfMemory) err = 0;
    if (err == 0 && package != nullptr && type == Wordml_Group_DrawingPicture) err = keptImageUrl(p, &image);
    if (err == 0) err = Opaque_Edr_Run(doc, run->obj, nullptr, p->draw.kept, 0);
    if (err == 0) p->draw.kept = nullptr; // the run's record owns it
    // An anchored picture's place as read: its markup's position stands
    // until the picture is moved.
    int vertical = 0, horizontal = 0;
    int32_t top = 0, left = 0;
    if (err == 0 && type == Wordml_Group_DrawingPicture && p->draw.drawing->kind == 0 &&
        Edr_Obj_getPicturePosition(doc, picture, &vertical, &horizontal, &top, &left) == 0)
      err = Opaque_Edr_RunPlace(doc, run->obj, vertical, horizontal, top, left);
    if (err == 0 && package != nullptr) err = Opaque_Edr_RunPackage(doc, run->obj, package, image);
    Pal_Mem_free(package);
    Url_destroy(image);
  }
  XmlTree_destroy(p->draw.kept);
  p->draw.kept = nullptr;
  if (picture != nullptr) Edr_Obj_releaseHandle(doc, picture);
  WpDrawingInfo_finalise(p->draw.drawing);
  return err;
}

namespace {

bool isVmlSlot(uint32_t slot) { return slot >= Ooxml_Slot_VmlExcel && slot <= Ooxml_Slot_Vml; }

int openVml(Parse *p) {
  if (p->draw.vml == nullptr) {
    int err = Vml_Info_create(p->tc->context, p->tc->document, p->reader.prefixes, &p->draw.vml);
    if (err != 0) return err;
  }
  Opc_Rels *rels = nullptr;
  int err = partRels(p, &rels);
  return err == Error_OutOfMemory ? err : 0;
}

int pushVmlKind(Parse *p, uint8_t kind) {
  if (p->draw.vmlDepth == p->draw.vmlCapacity) {
    int capacity = p->draw.vmlCapacity == 0 ? 16 : p->draw.vmlCapacity * 2;
    uint8_t *bigger = (uint8_t *)Pal_Mem_realloc(p->draw.vmlKinds, (size_t)capacity);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->draw.vmlKinds = bigger;
    p->draw.vmlCapacity = capacity;
  }
  if (p->draw.vmlDepth == 0) Document_enterMode(p, Mode_Vml);
  p->draw.vmlKinds[p->draw.vmlDepth++] = kind;
  return 0;
}

// The VML record of open elements back to depth (a skipped element has no
// end event); the picture's mode ends with its last.
void vmlDepthTo(Parse *p, int depth) {
  if (p->draw.vmlDepth <= depth) return;
  p->draw.vmlDepth = depth;
  if (depth == 0) Document_leaveMode(p, Mode_Vml);
}

// The start of a w:pict, w:object or w:background: a new VML drawing.
int startVml(Parse *p, OoxmlTagId tag) {
  if (tag == W_background && p->draw.background == nullptr) {
    int err = Edr_StyleRule_create(&p->draw.background);
    if (err != 0) return err;
  }
  int err = openVml(p);
  if (err == 0 && tag != W_background) err = Vml_startObject(p->draw.vml);
  if (err == 0) err = pushVmlKind(p, 0);
  return err;
}

} // namespace

// An element inside a VML drawing: VML elements go to the VML reader.
int startInVml(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *handled) {
  uint32_t slot = Ooxml_TagId_slot(tag);
  if (tag == Ooxml_TagId_Unknown) slot = (uint32_t)Ooxml_getNsId(name, p->reader.prefixes);
  *handled = isVmlSlot(slot);
  if (!*handled) return pushVmlKind(p, 0);
  Vml_Info_set(p->draw.vml, p->tc->package, p->rels, p->draw.background);
  int err = Vml_startElement(p->draw.vml, tag, name, a);
  if (err == 0) err = pushVmlKind(p, 1);
  return err;
}

// The end of the w:pict or w:object: its shapes go into the run as one
// picture group.
int endVml(Parse *p, OoxmlTagId tag) {
  vmlDepthTo(p, p->draw.vmlDepth - 1);
  if (tag == W_background || p->draw.vml == nullptr) return 0;
  Block *run = runBlock(p);
  Edr *doc = p->tc->document;
  Edr_Obj target = nullptr;
  int err = 0;
  if (run != nullptr) err = Edr_Primitive_group(doc, run->obj, Edr_InsertPosition_LastChild, 0, &target);
  else err = Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, 0, &target);
  if (err == 0) err = Vml_emitShape(p->draw.vml, target, p->tc->package, p->rels, nullptr);
  if (target != nullptr) Edr_Obj_releaseHandle(doc, target);
  // The run becomes a picture keeping the markup for saving, drawn or not.
  XmlTree *kept = p->draw.keptVml;
  p->draw.keptVml = nullptr;
  if (run != nullptr && kept != nullptr && err != Error_OutOfMemory && err != Error_Shutdown) {
    int e = XmlTree_endElement(kept);
    if (e == 0) e = Edr_Obj_setGroupType(doc, run->obj, Wordml_Group_Picture);
    if (e == 0) e = Opaque_Edr_Run(doc, run->obj, nullptr, kept, 0);
    if (e == 0) kept = nullptr; // the run's record owns it
    if (err == 0) err = e;
  }
  XmlTree_destroy(kept);
  return err;
}

// w:pict, w:object (in a run) and w:background go to the VML reader; one
// met inside another, or a picture outside a run, is skipped.
int Document_pict(Parse *p, OoxmlTagId tag, int *skip, const char *name, const char **a) {
  if (p->draw.vmlDepth > 0 || (tag != W_background && runBlock(p) == nullptr)) {
    *skip = 1;
    return 0;
  }
  if (tag != W_background) {
    // The markup is kept for saving, from w:pict or w:object down.
    XmlTree_destroy(p->draw.keptVml);
    p->draw.keptVml = nullptr;
    p->draw.keptVmlTextBox = 0;
    int err = XmlTree_create(&p->draw.keptVml);
    if (err == 0) err = XmlTree_startElement(p->draw.keptVml, nullptr, name, a);
    if (err != 0) return err;
  }
  return startVml(p, tag);
}

// w:background: the page colour, when the settings show the background;
// a VML fill inside it is read too.
int Document_background(Parse *p, const char **a, int *skip) {
  if (parentTag(p) != W_document) return Wordml_Error_Misplaced;
  if (p->draw.background == nullptr) {
    int err = Edr_StyleRule_create(&p->draw.background);
    if (err != 0) return err;
  }
  const char *colour = att(p, W_color, a);
  if (colour != nullptr && strcmp(colour, "auto") != 0 && Settings_getDisplayBackgroundShape(p->tc->settings)) {
    bool hex = strlen(colour) == 6;
    for (int i = 0; hex && i < 6; i++)
      hex = (colour[i] >= '0' && colour[i] <= '9') || ((colour[i] | 0x20) >= 'a' && (colour[i] | 0x20) <= 'f');
    if (hex) {
      unsigned long rgb = strtoul(colour, nullptr, 16);
      int err = Wordml_addColorProperty(p->draw.background, Edr_StyleP_BackgroundColor, 0xFF000000u | (uint32_t)rgb);
      if (err != 0) return err;
    }
  }
  return Document_pict(p, W_background, skip, nullptr, nullptr);
}


// An element inside a VML picture: its markup kept for saving (its text
// boxes' content left out), then the VML reader's or the text box's. *handled
// is set when nothing is left for the story to read.
int startInVmlPicture(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *handled) {
  *handled = 0;
  if (p->draw.keptVml != nullptr && p->draw.keptVmlTextBox == 0) {
    if (tag == W_txbxContent) {
      // Text boxes are written again from the document.
      p->draw.keptVmlTextBox = Wordml_Reader_level(&p->reader);
    } else if (tag != W_drawing) { // a drawing keeps markup of its own
      int err = XmlTree_startElement(p->draw.keptVml, nullptr, name, a);
      if (err != 0) return err;
      p->draw.keptVmlStarted = 1;
    }
  }
  int err = startInVml(p, tag, name, a, handled);
  if (err != 0 || *handled) return err;
  if (tag != W_txbxContent) return 0;
  *handled = 1;
  err = startTxbxContent(p);
  Block *b = top(p);
  if (err == 0 && b != nullptr) err = Vml_setTextboxHandle(p->draw.vml, b->obj);
  return err;
}

// An element inside w:drawing: unknown elements are kept, the unchosen
// alternatives passed over, everything else goes to the drawing.
int startInDrawing(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  if (tag == Ooxml_TagId_Unknown && p->draw.kept != nullptr &&
      !(Ooxml_getNsId(name, p->reader.prefixes) == Ooxml_Slot_MarkupCompatibility && localNameIs(name, "Choice"))) {
    // What the drawing reader does not read (the anchor's simple
    // position, the effect extent, relative sizes, wrap polygons, frame
    // locks, extensions) goes back as read, with all it holds.
    int err = XmlTree_startElement(p->draw.kept, nullptr, name, a);
    if (err != 0) {
      *skip = 1;
      return err == Error_OutOfMemory ? err : 0;
    }
    Document_keepInto(p, p->draw.kept, 1);
    return 0;
  }
  if (tag == Ooxml_TagId_Unknown ||
      (Ooxml_TagId_slot(tag) == Ooxml_Slot_MarkupCompatibility && localNameIs(name, "Choice"))) {
    *skip = 1;
    return 0;
  }
  if (p->draw.kept != nullptr && XmlTree_startElement(p->draw.kept, nullptr, name, a) == Error_OutOfMemory)
    return Error_OutOfMemory;
  return WpDrawing_startElement(p->draw.drawing, name, tag, a);
}

int Document_vmlStartEnded(Parse *p, int depth, int skip, int err) {
  if (skip) vmlDepthTo(p, depth);
  // A skipped element has no end either in the kept markup.
  if (skip && p->draw.keptVmlStarted && err == 0) err = XmlTree_endElement(p->draw.keptVml);
  p->draw.keptVmlStarted = 0;
  return err;
}

int Document_endInVml(Parse *p, OoxmlTagId tag, bool *done) {
  *done = false;
  // The drawing's own end, or a VML element inside it; Word elements
  // inside (a text box's content) are read as everywhere else.
  bool vml = p->draw.vmlDepth == 1 || p->draw.vmlKinds[p->draw.vmlDepth - 1] == 1;
  if (p->draw.vmlDepth > 1 && p->draw.keptVml != nullptr) {
    int err = 0;
    if (p->draw.keptVmlTextBox == 0) err = XmlTree_endElement(p->draw.keptVml);
    else if (p->draw.keptVmlTextBox == Wordml_Reader_level(&p->reader)) p->draw.keptVmlTextBox = 0;
    if (err != 0) return err;
  }
  if (!vml) {
    p->draw.vmlDepth--;
    return 0;
  }
  *done = true;
  int err = 0;
  if (p->draw.vmlDepth == 1) {
    err = endVml(p, tag);
  } else {
    p->draw.vmlDepth--;
    err = Vml_endElement(p->draw.vml);
  }
  // A picture that cannot be drawn (an image the engine cannot load, a
  // damaged metafile) is left out; the document reads on.
  return err == Error_OutOfMemory || err == Error_Shutdown ? err : 0;
}

void Document_drawingsFinalise(Parse *p) {
  if (p->draw.drawing != nullptr) WpDrawingInfo_finalise(p->draw.drawing);
  Pal_Mem_free(p->draw.drawing);
  Vml_Info_destroy(p->draw.vml);
  Pal_Mem_free(p->draw.vmlKinds);
  Edr_StyleRule_destroy(p->draw.background);
  XmlTree_destroy(p->draw.kept);
  XmlTree_destroy(p->draw.keptVml);
}

} // namespace document_reader
