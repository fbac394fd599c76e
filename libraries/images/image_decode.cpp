/*
 * Turns an image's source data into bitmaps, or into just its size, by driving one of several
 * registered decoders. A decode opens the stream, scores its first bytes against the decoders,
 * runs the chosen one and works out the instance's next state. While running, the decoder calls
 * back: setDimensions first fixes the reduction and the output geometry, then getBitmap or
 * stripeBitmap provides memory, getStripe and returnStripe carry the rows, and moreDecoded reports
 * progress. Lasting state sits in Image_Imdec; the state of one decode sits in Image_DecodeData,
 * which survives the retries and, for a detached animation, passes to the instance.
 */
#include "libraries/files/file.h"
#include "libraries/images/image_internal.h"
#include "libraries/images/png/png_decoder.h"
#include "libraries/images/wbmp/wbmp_decoder.h"
#include "libraries/images/plugin_control.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bitmap_convert.h"
#include "libraries/rasteriser/box.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/estream_adapters.h"

#include <cstring>

// A negative decoderIndex means that no decoder has been chosen yet, so callers have to handle
// null until recognise has succeeded.
Image_DecoderOps *Image_Internal_decoderOf(const Image_Imdec *i) {
  Image_System *s = Image_getSystem(i->ctx);
  return i->decoderIndex < 0 || s == nullptr ? nullptr : s->decoders[i->decoderIndex];
}

namespace {

// The file types (File_getTypeFromMimeString) of PNG and WBMP files.
enum { FileTypePng = 25, FileTypeWbmp = 37 };

bool idle(const Image_Imdec *i) { return i->state == Image_State_Idle; }

// The state is tested again in unlockUnlessIdle, so it must not change between idle and not idle
// inside a locked section; otherwise a lock would be left held, or one released that was not
// taken.
void lockUnlessIdle(Image_Imdec *i) {
  if (!idle(i)) Pal_Thread_doMutexLock(&i->decodeLock);
}
void unlockUnlessIdle(Image_Imdec *i) {
  if (!idle(i)) Pal_Thread_doMutexUnlock(&i->decodeLock);
}

// Divides by 2^shift and rounds up, in 64 bits so that the addition cannot overflow. A side of 101
// with shift 2 gives (101 + 3) >> 2 = 26, the same as halving twice with rounding up: 51, then 26.
int32_t ceilShift(int32_t side, int shift) {
  return (int32_t)(((int64_t)side + ((int64_t)1 << shift) - 1) >> shift);
}

bool keepSources(Image_Imdec *i) {
  Image_System *s = Image_getSystem(i->ctx);
  return s != nullptr && (s->flags & Image_Start_KeepSources);
}

// Closes the stream when its source can supply it again. A stream that cannot be reopened, or that
// the decoder asked to keep, stays open, since closing it would lose the data for later passes.
void closeIfReopenable(Image_Imdec *i) {
  if (keepSources(i)) return;
  if (!i->persistentStream && i->source != nullptr && i->source->reopenable) Image_Internal_closeFile(i, 0);
}

// An open stream is reused, so a size query followed by a full decode can work on the same one.
// Success from the source without a stream counts as no data.
int openStream(Kelda_Context *ctx, Image_Imdec *i) {
  if (i->stream != nullptr) return 0;
  if (i->source == nullptr || i->source->getEStream == nullptr) return Image_Error_NoData;
  int err = i->source->getEStream(ctx, i->source, &i->stream);
  if (err == 0 && i->stream == nullptr) err = Image_Error_NoData; // a stream handed over already
  return err;
}

// Chooses the decoder; *category becomes 2 when the source gave no data.
int recognise(Kelda_Context *ctx, Image_Imdec *i, int *category) {
  // A choice once made holds for the life of the index, so recognition and initialiseInstance are
  // not repeated on later passes.
  if (i->decoderIndex >= 0) return 0;
  Image_System *s = Image_getSystem(ctx);
  // The adapter lets the recognisers look at the first bytes in a buffer. It is destroyed on each
  // way out below, while i->stream itself stays open for the decoder.
  EStream *b = EStream_createBufferable(i->stream, 0);
  if (b == nullptr) return Error_OutOfMemory;
  // The source may hold fewer than 12 bytes; n is the number really there, and each recogniser is
  // given it as its limit.
  int n = EStream_Bufferable_request(b, 12);
  if (n <= 0) {
    // Tells a stream that failed from one that is merely empty: the first passes on its own error,
    // the second becomes NoData with category 2.
    int e = EStream_lastError(b);
    EStream_destroy(b);
    if (e != 0) return e;
    *category = 2;
    return Image_Error_NoData;
  }
  int best = -1, bestScore = 0;
  // The search ends early at a score of 100. Because a later slot must score strictly higher, the
  // lower slot wins a tie, and a score of 0 chooses nothing: scores of 0, 50 and 50 select the
  // second slot.
  for (int slot = 0; slot < Image_DecoderSlots && bestScore < 100; slot++) {
    Image_DecoderOps *d = s->decoders[slot];
    if (d == nullptr) continue;
    int score = 0;
    int e = d->recognise(&score, i->option, i->optionData, b->cursor, n, i->flags);
    if (e != 0) {
      EStream_destroy(b);
      return e;
    }
    if (score > bestScore) {
      best = slot;
      bestScore = score;
    }
  }
  EStream_destroy(b);
  if (best >= 0) {
    Image_DecoderOps *d = s->decoders[best];
    // The instance data is made before decoderIndex is stored. If that fails, the index stays
    // negative and no decoder is later called with an instance it did not set up.
    if (d->initialiseInstance != nullptr) {
      int e = d->initialiseInstance(ctx, &i->instanceWord);
      if (e != 0) return e;
    }
    i->decoderIndex = best;
    return 0;
  }
  // No decoder claimed the bytes, so the stream's own idea of the file type is used to pick the
  // most fitting error.
  int fileType = 0;
  int e = EStream_meta(i->stream, EStream_Meta_FileType, &fileType);
  Error_signalOomIfOom(e);
  if (e == 0 && fileType == 11) {
    *category = 2;
    return Image_Error_NoData;
  }
  // A file whose type names a kind whose decoder claims only sound headers
  // is a damaged picture of that kind, not one of a kind not read.
  if (e == 0 && fileType == FileTypePng) return Image_Png_Err_NotPng;
  if (e == 0 && fileType == FileTypeWbmp) return Image_Wbmp_Err_BadHeader;
  return Image_Error_UnknownFormat;
}

// Seeks back to the start after recognition read ahead; a stream that
// cannot seek goes on where it is.
int rewind(EStream *stream) {
  int e = EStream_seek(stream, 0);
  return e == EStream_Error_CannotSeek ? 0 : e;
}

} // namespace

// Frees the struct alone. The stripes and the decoder's context belong to cleanupDecoder, which
// has to run first because it needs the pointers kept in here.
void Image_Internal_destroyDecodeData(Image_DecodeData *dd) { Pal_Mem_free(dd); }

// The transparent bit describes the bitmaps being removed, so it goes with them. The current entry
// must exist; processFile checks that and holds the lock around the call.
void Image_Internal_cleanupBitmaps(Image_Imdec *imdec) {
  Image_Bitmaps_cleanupBitmaps(imdec->current);
  imdec->status &= ~(uint32_t)Image_Status_Transparent;
}

// Ends one decoder pass. It also runs when the seek or initialiseContext failed, so
// finaliseContext has to cope with a context that was not set up. Clearing the pointers afterwards
// keeps the next pass, or a second call, from releasing the same objects again.
void Image_Internal_cleanupDecoder(Image_DecodeData *dd) {
  Image_Imdec *i = dd->imdec;
  Image_DecoderOps *d = Image_Internal_decoderOf(i);
  if (d != nullptr && d->finaliseContext != nullptr) d->finaliseContext(dd, i->contextWord);
  i->contextWord = nullptr;
  Wasp_Bitmap_destroy(dd->stripe);
  Wasp_Bitmap_destroy(dd->stripeAlpha);
  dd->stripe = dd->stripeAlpha = nullptr;
}

namespace {

// Takes the presented size from a header of the stream, if there is one. Once found it takes
// precedence: setDimensions then leaves the presented size alone and changes just the decoded
// size. A stream without header support is no error.
void readSizeHeader(Image_Imdec *i, int *err) {
  if (i->presentedFromHeader) return;
  // This variable works both ways: it goes in as the name of the header and comes back as the
  // header's text.
  const char *text = "X-Image:";
  int e = EStream_meta(i->stream, EStream_Meta_Header, &text);
  if (e == EStream_Error_MetaNotSupported) return;
  if (e != 0) {
    *err = e;
    return;
  }
  int32_t w = 0, h = 0;
  if (text != nullptr && Image_Internal_parseXImage(text, &w, &h)) {
    i->presentedWidth = w;
    i->presentedHeight = h;
    i->presentedFromHeader = 1;
  }
}

} // namespace

// Reads a comma-separated list such as "width=640,height=480" and returns 1 only when both sides
// are present and valid; otherwise the outputs are left untouched. Unknown items are skipped, and
// a repeated item overrides the earlier one. Items must be split by commas: in "width=640
// height=480" the second is skipped with the rest of the first, so the result is 0.
int Image_Internal_parseXImage(const char *text, int32_t *width, int32_t *height) {
  int32_t w = 0, h = 0;
  bool bad = false;
  const char *p = text;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t') p++;
    int32_t *target = nullptr;
    if (p[0] == 'w' && p[1] == 'i' && p[2] == 'd' && p[3] == 't' && p[4] == 'h' && p[5] == '=') {
      target = &w;
      p += 6;
    } else if (p[0] == 'h' && p[1] == 'e' && p[2] == 'i' && p[3] == 'g' && p[4] == 'h' && p[5] == 't' &&
               p[6] == '=') {
      target = &h;
      p += 7;
    }
    if (target != nullptr) {
      // Decimal 1 to 65535 only; anything else spoils the header.
      int64_t v = 0;
      int digits = 0;
      // The loop stops as soon as v passes 65535, so a long run of digits cannot overflow:
      // 99999999 stops at 99999 and is then refused.
      while (*p >= '0' && *p <= '9' && v <= 65535) {
        v = v * 10 + (*p++ - '0');
        digits++;
      }
      // The character after the digits must end the value, so "12px" spoils the header instead of
      // being read as 12.
      if (digits == 0 || v < 1 || v > 65535 || (*p != ',' && *p != '\0' && *p != ' ' && *p != '\r'))
        bad = true;
      else
        *target = (int32_t)v;
    }
    while (*p != '\0' && *p != ',') p++;
    // Each round ends behind a comma or at the end of the text, which guarantees that the outer
    // loop finishes even on items it does not know.
    if (*p == ',') p++;
  }
  if (bad || w == 0 || h == 0) return 0;
  *width = w;
  *height = h;
  return 1;
}

// Maps the result of a decode or size query to the state that should follow and the kind of
// failure. It changes nothing in the instance; the callers store the answers. A shutdown leaves an
// idle instance idle, so the work can be tried again.
void Image_Internal_nextState(Image_Imdec *i, int error, int category, int sizeOnly, int wasIdle, int *nextState,
                              int *failureKind) {
  if (error == 0) {
    *failureKind = 0;
    // A detached image has further frames to come. It takes the low-memory state only if the flag
    // asks for it and the decoder offers frameAlarm, which that mode is timed by.
    if (i->status & Image_Status_Detached) {
      Image_DecoderOps *d = Image_Internal_decoderOf(i);
      *nextState = (i->flags & Image_Flag_LowMemoryAnimation) && d != nullptr && d->frameAlarm != nullptr
                       ? Image_State_LowMemoryAnim
                       : Image_State_Detached;
    } else {
      *nextState = Image_State_Idle;
    }
  } else if (error == Error_Shutdown) {
    *nextState = wasIdle ? Image_State_Idle : Image_State_Failed;
    *failureKind = wasIdle ? 0 : 1;
  } else if (error == Error_OutOfMemory) {
    // Running out of memory is forgiven only for a full decode of an idle instance, which may
    // succeed later. For a size query, or a decode that was not idle, it is a failure.
    bool stay = wasIdle && !sizeOnly;
    *nextState = stay ? Image_State_Idle : Image_State_Failed;
    *failureKind = stay ? 0 : 1;
  } else if (error == Image_Error_UnknownFormat) {
    *nextState = Image_State_Failed;
    *failureKind = Image_Failure_Format;
  } else {
    *nextState = Image_State_Failed;
    *failureKind = category;
  }
}

// Closes the stream and, if all is set or sources are not being kept, the tee holding the data.
// With all at 0 and sources kept, the tee survives.
void Image_Internal_closeFile(Image_Imdec *i, int all) {
  if (i->stream != nullptr) {
    Image_DecoderOps *d = Image_Internal_decoderOf(i);
    // The decoder is told before the stream is destroyed, because it is handed that stream and may
    // still have state tied to it.
    if (d != nullptr && d->streamClose != nullptr) d->streamClose(i->ctx, i->instanceWord, i->stream);
    EStream_destroy(i->stream);
    i->stream = nullptr;
  }
  if ((all || !keepSources(i)) && i->tee != nullptr) {
    EStream_destroyTee(i->tee);
    i->tee = nullptr;
  }
}

// When sources are to be kept, puts a tee between the source and the decoder: the original stream
// feeds the tee, and i->stream becomes a stream read from it. An existing tee makes this a no-op,
// so repeated passes do not stack tees.
int Image_Internal_duplicateFileHandle(Image_Imdec *i) {
  if (i->tee != nullptr || !keepSources(i) || i->stream == nullptr) return 0;
  // The tee owns the stream from here on, also when it cannot be made.
  int err = EStream_createTee(i->ctx, i->stream, 1, &i->tee);
  i->stream = nullptr;
  if (err == 0) err = EStream_createEStreamFromTee(i->tee, &i->stream);
  if (err != 0) {
    EStream_destroyTee(i->tee);
    i->tee = nullptr;
    i->stream = nullptr;
  }
  return err;
}

// A failed image, or one without a decoder, has an unknown format; a decoder that gives no format
// information yields 0 instead.
int Image_Internal_getFormat(Image_Imdec *i) {
  Image_DecoderOps *d = Image_Internal_decoderOf(i);
  if (i->state == Image_State_Failed || d == nullptr) return Image_Format_Unknown;
  return d->formatInfo != nullptr ? d->formatInfo() : 0;
}

// Runs a full decode, or with sizeOnly just the size query. A return of 0 does not mean success:
// failures are reported through nextState, failureKind and i->error, and Error_Shutdown is the one
// error returned. The state field itself is not changed here; the caller finds the new state in
// nextState.
int Image_Internal_processFile(Kelda_Context *ctx, Image_Imdec *i, int *failureKind, int startLevel,
                               int maximumLevel, Image_Bitmaps *bitmaps, int sizeOnly,
                               const Image_Transform *target, int dynamic, int *outOfMemory) {
  if (outOfMemory != nullptr) *outOfMemory = 0;
  Image_System *s = Image_getSystem(ctx);
  // Taken once at the start, so that the decision at the end rests on how the decode began.
  bool wasIdle = idle(i);
  // The category ends up as the failure kind: 2 when the source could not be opened or gave no
  // data, 1 for other failures that nextState does not treat specially.
  int category = 1;
  if (!sizeOnly) i->current = bitmaps;
  int err = 0;
  // The zeroed memory matters: the stripes, the unfilled bitmap, the target and the progress
  // counters all have to start out empty. The same data serves every retry below.
  Image_DecodeData *dd = (Image_DecodeData *)Pal_Mem_calloc(1, sizeof *dd);
  if (dd == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    dd->imdec = i;
    dd->dynamic = dynamic;
    if (!sizeOnly) dd->target = target;
    err = openStream(ctx, i);
    if (err != 0) category = 2;
  }
  // Done ahead of the header and the recognition, so that a tee made here already sees the bytes
  // they read.
  if (err == 0) err = Image_Internal_duplicateFileHandle(i);
  if (err == 0) readSizeHeader(i, &err);
  if (err == 0) err = recognise(ctx, i, &category);
  Image_DecoderOps *d = err == 0 ? Image_Internal_decoderOf(i) : nullptr;
  bool fullFailed = false;
  if (err == 0 && sizeOnly) {
    err = rewind(i->stream);
    if (err == 0) err = d->getDimensions(ctx, i->instanceWord, i->stream, dd, i->option, i->optionData);
    category = 1;
  } else if (err == 0) {
    // The level counts halvings of both sides. setDimensions treats the requested one as a wish
    // and stores in dd->level what it could really do.
    dd->requestedLevel = startLevel;
    // Each round is a complete pass. When one runs out of memory, the next asks for one more
    // halving, so with a start level of 0 and a maximum of 2 the picture is tried at full, half
    // and quarter size.
    for (;;) {
      // Reset so that a pass failing before setDimensions does not seem to have reached the level
      // of the pass before it.
      dd->level = 0;
      // A retry must read the picture from its beginning; a persistent stream is left where the
      // decoder put it.
      int attempt = i->persistentStream ? 0 : EStream_seek(i->stream, 0);
      if (attempt == 0 && d->initialiseContext != nullptr)
        attempt = d->initialiseContext(ctx, dd, i->flags, &i->contextWord);
      if (attempt == 0) {
        const Image_DecodeParams params = {Image_Internal_getFlags(i), s->colourFormat, s->alphaFormat, i->option,
                                           i->optionData};
        attempt = d->convert(ctx, i->contextWord, i->instanceWord, i->stream, dd, &params);
        // Runs after a failed convert too. It has to come before the bitmap is handed on, because
        // rows the decoder did not write hold undefined pixels until then.
        Image_Internal_fillUnwritten(dd);
        // Only an out-of-memory answer matters here; streams without the
        // key say so and are fine.
        Error_signalOomIfOom(EStream_meta(i->stream, EStream_Meta_ReturnConsumed, nullptr));
        // A decoder that reports success must have left a bitmap behind, except when the image is
        // detached or its animKind is 2.
        if (attempt == 0 && !(i->status & Image_Status_Detached) && i->animKind != 2 &&
            (i->current == nullptr || i->current->bitmap == nullptr))
          attempt = Image_Error_NoBitmap;
        // A low-memory animation is timed by its decoder from here on.
        if (attempt == 0 && (i->status & Image_Status_Detached) && Image_Internal_lowMemoryAnim(i)) {
          uint32_t time = 0;
          if (d->frameAlarm(dd, i->contextWord, 0, &time, nullptr) != 0)
            attempt = PluginControl_setAlarm(i->control, 0, time);
        }
      }
      // A still image's decoder context goes with the pass.
      if (attempt != 0 || !(i->status & Image_Status_Detached)) Image_Internal_cleanupDecoder(dd);
      err = attempt;
      // Tries again only if the failed pass reached the level asked for and a higher one is
      // allowed. A decoder that was asked for 2 but could manage just 1 ends the loop here, since
      // asking for 3 would give the same picture again. With fixed subsampling the level is not
      // negotiable unless the decode is dynamic.
      if (err == Error_OutOfMemory && (!(i->flags & Image_Flag_FixedSubsample) || dynamic) &&
          dd->level >= dd->requestedLevel && dd->level < maximumLevel) {
        dd->requestedLevel = dd->level + 1;
        continue;
      }
      break;
    }
    fullFailed = err != 0;
  }
  if (!sizeOnly && err == 0 && i->current != nullptr) {
    lockUnlessIdle(i);
    if (i->current->alpha != nullptr && (i->status & Image_Status_Alpha)) i->alphaReported = 1;
    unlockUnlessIdle(i);
  }
  // A failed pass may have left half-drawn bitmaps; they are removed under the lock so that no one
  // goes on showing them.
  if (fullFailed && i->current != nullptr) {
    lockUnlessIdle(i);
    Image_Internal_cleanupBitmaps(i);
    unlockUnlessIdle(i);
  }
  // An animation continues on the detached worker with this decode data.
  // The target belongs to the claim that ran the pass; later frames (and a
  // low-memory animation's frames rendered for claims) are whole.
  if (err == 0 && !sizeOnly && (i->status & Image_Status_Detached)) {
    // Ownership of dd moves to the instance here. What was kept before is released first, or it
    // would leak; in the other branch dd ends with this call.
    Image_Internal_freeKept(i);
    dd->target = nullptr;
    i->kept = dd;
  } else {
    Image_Internal_destroyDecodeData(dd);
  }

  int next = 0, kind = 0;
  Image_Internal_nextState(i, err, category, sizeOnly, wasIdle, &next, &kind);
  i->nextState = next;
  i->failureKind = kind;
  if (failureKind != nullptr) *failureKind = kind;
  // The instance stays idle after a shutdown or lack of memory. i->error is left unset, so a later
  // attempt can start afresh, and an out-of-memory result goes to the caller if it passed
  // somewhere to put it.
  if (err != 0 && wasIdle && next == Image_State_Idle) {
    if (err == Error_OutOfMemory) {
      if (outOfMemory != nullptr)
        *outOfMemory = 1;
      else
        Error_setIgnoreErrOom();
    }
    closeIfReopenable(i);
    return err == Error_Shutdown ? Error_Shutdown : 0;
  }
  // Decides whether the source data is worth keeping now that the picture is decoded. It is
  // dropped if the flags ask for that, or, with fixed subsampling, if the stream reports flags and
  // is longer than the finished bitmaps take in memory.
  if (next == Image_State_Idle && !(i->flags & Image_Flag_Async) && i->stream != nullptr) {
    int e = EStream_meta(i->stream, EStream_Meta_FileRequest, nullptr);
    Error_signalOomIfOom(e);
    bool drop = false;
    if (s->partialImageDecode != 1 && !(s->partialImageDecode == 2 && (i->status & 0x20000))) {
      int32_t streamFlags = 0;
      drop = (i->flags & Image_Flag_DropWhenDecoded) ||
             ((i->flags & Image_Flag_FixedSubsample) &&
              EStream_meta(i->stream, EStream_Meta_Flags, &streamFlags) == 0 && streamFlags != 0 &&
              i->current != nullptr && EStream_length(i->stream) > Image_Bitmaps_getSize(i->current));
    }
    if (drop) i->flags |= Image_Flag_DropUnclaimed;
  }
  // A failure closes everything, the tee included, and records the error.
  if (next == Image_State_Failed) {
    Image_Internal_closeFile(i, 1);
    i->error = err;
  } else if (next != Image_State_Detached && next != Image_State_LowMemoryAnim) {
    // The two detached states do not come here, because their later frames still read from the
    // stream. DropUnclaimed closes even a stream that cannot be reopened.
    if (i->flags & Image_Flag_DropUnclaimed)
      Image_Internal_closeFile(i, 0);
    else
      closeIfReopenable(i);
  }
  // Set after failures too, so getDimensions returns at once and does not read the source again.
  i->dimensionsFinal = 1;
  Error_signalOomIfOom(err);
  return err == Error_Shutdown ? Error_Shutdown : 0;
}

// Finds the size without decoding, and does nothing unless the instance is idle and its size still
// open. The resulting state goes to the caller; the instance itself records one only on failure.
int Image_Internal_getDimensions(Image_Imdec *i, int *state, int *failureKind) {
  if (i->state != Image_State_Idle || i->dimensionsFinal) return 0;
  Kelda_Context *ctx = i->ctx;
  int category = 1;
  int err = 0;
  Image_DecodeData *dd = (Image_DecodeData *)Pal_Mem_calloc(1, sizeof *dd);
  if (dd == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    dd->imdec = i;
    err = openStream(ctx, i);
    if (err != 0) category = 2;
  }
  if (err == 0) err = recognise(ctx, i, &category);
  if (err == 0) {
    category = 1;
    err = rewind(i->stream);
    if (err == 0)
      err = Image_Internal_decoderOf(i)->getDimensions(ctx, i->instanceWord, i->stream, dd, i->option,
                                                       i->optionData);
  }
  Image_Internal_destroyDecodeData(dd);
  int next = 0, kind = 0;
  // Passing sizeOnly as 1 makes a lack of memory count as a failure here, unlike in a full decode
  // of an idle image.
  Image_Internal_nextState(i, err, category, 1, 1, &next, &kind);
  if (state != nullptr) *state = next;
  if (failureKind != nullptr) *failureKind = kind;
  // Returns before dimensionsFinal is set, so the size can be asked for again after an interrupted
  // query.
  if (err == Error_Shutdown) {
    closeIfReopenable(i);
    return Error_Shutdown;
  }
  if (next == Image_State_Failed) {
    // The first error recorded is kept; a later one does not replace it.
    if (i->error == 0) i->error = err;
    i->nextState = next;
    i->failureKind = kind;
  }
  Error_signalOomIfOom(err);
  i->dimensionsFinal = 1;
  closeIfReopenable(i);
  return 0;
}

/* ---- decoder services ------------------------------------------------------------------------- */

int Image_Decoder_setDimensions(Image_DecodeData *dd, int32_t width, int32_t height, int32_t resolution,
                                int32_t stripeRows, int32_t fixedShift, int32_t *halvings, uint32_t status) {
  // Called by the decoder once it knows the picture's size, and needed before it asks for memory.
  // On entry *halvings is how often the decoder can halve the picture by itself; on return it is
  // how often it must. Any further halving, extra, is done on returned stripes. The amount follows
  // from the target, from the fixed subsampling threshold, or from the requested level, in that
  // order.
  Image_Imdec *i = dd->imdec;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return Image_Error_BadSize;
  if (resolution == 0) resolution = 72;
  if (i->option != nullptr) {
    // The option callback is asked twice: with a null value to learn the type, then, for type 4,
    // with room for a 32-bit number, which replaces the file's resolution.
    int type = -1;
    int err = i->option(i->optionData, 5, nullptr, &type);
    if (err != 0) return err;
    if (type == 4) {
      int32_t value = 0;
      err = i->option(i->optionData, 5, &value, &type);
      if (err != 0) return err;
      resolution = value;
    }
  }
  Image_System *s = Image_getSystem(i->ctx);
  lockUnlessIdle(i);
  int32_t oldW = i->width, oldH = i->height, oldR = i->resolution;
  // Small stripes are raised to 8 rows, the block that the largest extra shift, 3, reduces to a
  // single row. A value of 0 stays 0 and means that the decoder does not work in stripes.
  if (stripeRows >= 1 && stripeRows <= 7) stripeRows = 8;
  dd->stripeRows = stripeRows;
  dd->subsampleLimit = (i->flags & Image_Flag_FixedSubsample) ? fixedShift : 3;
  int capacity = halvings != nullptr ? *halvings : 0;
  i->width = width;
  i->height = height;
  i->resolution = resolution;
  if (!i->presentedFromHeader) {
    i->presentedWidth = width;
    i->presentedHeight = height;
  }
  int dec = 0, extra = 0;
  const Image_Transform *t = dd->target;
  // Needs stripes, because the cut to the wanted part and the extra halving both happen as stripes
  // are returned.
  const bool targeted = t != nullptr && stripeRows != 0 && t->width > 0 && t->height > 0;
  if (i->current != nullptr) i->current->hasTransform = 0;
  if (targeted) {
    // Halve while both sides stay at least the target's: the decoder first,
    // as far as it can, then the framework, at most three times.
    int32_t w = width, h = height;
    // Example: 1000x800 for a target of 200x150 with a capacity of 1. The decoder halves to
    // 500x400, the framework to 250x200, and the next step is refused because 125 is below 200.
    // The first test keeps a 1x1 picture from counting halvings that change nothing.
    auto halves = [&] { return (w > 1 || h > 1) && (w + 1) / 2 >= t->width && (h + 1) / 2 >= t->height; };
    for (; dec < capacity && halves(); dec++) {
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    dd->outWidth = w;
    dd->outHeight = h;
    for (; extra < 3 && halves(); extra++) {
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    // The part of the reduced picture that scaling to the target needs for
    // its sub-box (worked out row-up, as the scaler checks it).
    const BoundingBox want = {t->x0, t->height - t->y1, t->x1, t->height - t->y0};
    BoundingBox need = {0, 0, w, h};
    if (want.x0 < want.x1 && want.y0 < want.y1)
      Wasp_Bitmap_calcScaleInputSubarea(w, h, t->width, t->height, &want, nullptr, &need);
    // An empty box, from an empty request or from the scaler, falls back to the whole reduced
    // picture, so the bitmap has a real size.
    if (need.x0 >= need.x1 || need.y0 >= need.y1) need = {0, 0, w, h};
    // The rows are turned back to counting from the top. From here on the stored bitmap holds just
    // this box, and moveStripeInto subtracts its corner.
    dd->reduced = {w, h, 0, need.x0, h - need.y1, need.x1, h - need.y0};
    dd->destWidth = need.x1 - need.x0;
    dd->destHeight = need.y1 - need.y0;
    // Walks the box as an array, so x0, y0, x1 and y1 must remain adjacent and in this order in
    // the struct.
    const int32_t *b = &dd->reduced.x0;
    for (int k = 0; k < 4; k++) {
      // Converts the box to the decoder's output pixels. The limit is needed because halving
      // rounds up: an output width of 501 reduces to 251, and shifting that back gives 502, one
      // column too many.
      int64_t v = (int64_t)b[k] << extra, limit = k % 2 == 0 ? dd->outWidth : dd->outHeight;
      dd->outputBox[k] = (int32_t)(v < limit ? v : limit);
    }
    dd->resolution = resolution < 1 ? 1 : resolution;
    if (i->current != nullptr) {
      i->current->hasTransform = 1;
      i->current->transform = dd->reduced;
    }
  } else if (!dd->dynamic && (i->flags & Image_Flag_FixedSubsample)) {
    // The threshold is a side length and its square the largest area; 0 turns the reduction off.
    // With 1000 and a capacity of 1, 4000x3000 is halved to 2000x1500 by the decoder and to
    // 1000x750 by the framework, which fits under 1000000 pixels.
    int64_t t = s->subsampleThreshold;
    int32_t w = width, h = height, r = resolution;
    if (t != 0) {
      int64_t limit = t * t;
      while (dec < capacity && (int64_t)w * h > limit) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        r = (r + 1) / 2;
        dec++;
      }
    }
    dd->outWidth = w;
    dd->outHeight = h;
    if (t != 0 && stripeRows != 0) {
      while (extra < dd->subsampleLimit && extra < 3 && (int64_t)w * h > t * t) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        r = (r + 1) / 2;
        extra++;
      }
    }
    dd->destWidth = w;
    dd->destHeight = h;
    dd->resolution = r < 1 ? 1 : r;
  } else {
    // Splits the requested level between decoder and framework. Level 3 with a capacity of 1 gives
    // dec 1 and extra 2, so a width of 1001 is decoded at 501 and stored at 126. Without stripes
    // extra is 0, and the lower level stored below tells processFile to stop retrying.
    int total = dd->requestedLevel;
    if (total > capacity + dd->subsampleLimit) total = capacity + dd->subsampleLimit;
    if (total < 0) total = 0;
    dec = total < capacity ? total : capacity;
    extra = stripeRows != 0 ? total - dec : 0;
    if (extra > 3) extra = 3;
    dd->outWidth = ceilShift(width, dec);
    dd->outHeight = ceilShift(height, dec);
    dd->destWidth = ceilShift(dd->outWidth, extra);
    dd->destHeight = ceilShift(dd->outHeight, extra);
    int32_t r = resolution <= 0 ? 1 : ceilShift(resolution, dec + extra);
    dd->resolution = r < 1 ? 1 : r;
  }
  if (!targeted) {
    dd->outputBox[0] = dd->outputBox[1] = 0;
    dd->outputBox[2] = dd->outWidth;
    dd->outputBox[3] = dd->outHeight;
  }
  dd->extraShift = extra;
  // The retry loop in processFile compares this with the requested level, so it must count the
  // halvings of both sides of the split.
  dd->level = dec + extra;
  if (halvings != nullptr) *halvings = dec;
  // Once final, the size may already have been given out, so a pass that finds another one is
  // refused and the old values are put back. The comparison uses the unreduced size; retrying at a
  // higher level therefore does not trip it.
  if (i->dimensionsFinal && (width != oldW || height != oldH || resolution != oldR)) {
    i->width = oldW;
    i->height = oldH;
    i->resolution = oldR;
    if (!i->presentedFromHeader) {
      i->presentedWidth = oldW;
      i->presentedHeight = oldH;
    }
    unlockUnlessIdle(i);
    return Image_Error_SizeChanged;
  }
  i->dimensionsFromData = 1;
  i->dimensionsFinal = 1;
  i->status |= status;
  if (status & Image_Status_Alpha) i->alphaReported = 1;
  bool changed = width != oldW || height != oldH || resolution != oldR || !i->sizeGiven;
  unlockUnlessIdle(i);
  // The callbacks run after decodeLock has been released, and under handlesMutex instead. An idle
  // instance makes no such call.
  if (!idle(i) && changed) {
    Pal_Thread_doMutexLock(&i->handlesMutex);
    Image_Internal_callResizeCallbacks(i, i->presentedWidth, i->presentedHeight, i->resolution);
    Pal_Thread_doMutexUnlock(&i->handlesMutex);
  }
  return 0;
}

namespace {

// Fills the rows of a bitmap from row from on with zero or, when zero is
// false, with the white of its format: the first of them pixel by pixel, the
// others in one block or copied from it. Formats without a white stay as
// they are.
void fillRows(Wasp_Bitmap *b, bool zero, int32_t from) {
  if (from < 0) from = 0;
  if (b->height <= from || b->width <= 0) return;
  size_t rowBytes = Wasp_Bitmap_naturalStride(b->width, b->format);
  uint8_t *first = Wasp_Bitmap_pixelAt(b, 0, from);
  if (zero) {
    memset(first, 0, rowBytes);
  } else {
    switch (b->format) {
    case Pixel_Format_g8:
    case Pixel_Format_b5g6r5_alt:
    case Pixel_Format_b5g6r5: memset(first, 0xFF, rowBytes); break;
    case Pixel_Format_b4g4r4x4:
    case Pixel_Format_r5g5b5x1: {
      // The unused top bits stay 0, so white here is not all ones, and its two bytes differ.
      uint16_t white = b->format == Pixel_Format_b4g4r4x4 ? 0x0FFF : 0x7FFF;
      for (int32_t x = 0; x < b->width; x++) ((uint16_t *)first)[x] = white;
      break;
    }
    case Pixel_Format_r8g8b8x8:
      for (int32_t x = 0; x < b->width; x++) ((uint32_t *)first)[x] = 0x00FFFFFF;
      break;
    default: return;
    }
  }
  // One memset can fill the block only if all bytes of the row are equal. 0xFF bytes pass; 0x7FFF,
  // stored as FF and 7F, does not and is copied row by row.
  bool sameBytes = true;
  for (size_t k = 1; !zero && k < rowBytes && sameBytes; k++) sameBytes = first[k] == first[0];
  // The single block also needs rows that follow each other without padding in ascending memory.
  // Otherwise the loop below goes through pixelAt for each row, which leaves padding alone.
  if (sameBytes && b->stride > 0 && (size_t)b->stride == rowBytes) {
    memset(first, first[0], rowBytes * (size_t)(b->height - from));
    return;
  }
  for (int32_t y = from + 1; y < b->height; y++) memcpy(Wasp_Bitmap_pixelAt(b, 0, y), first, rowBytes);
}

// The base bitmaps of a decode (see Image_Internal_generateBaseBitmap);
// without fillColour the colour rows are left for the decoder, and those it
// does not report written are filled after convert.
int baseBitmap(Image_DecodeData *dd, Image_Bitmaps *entry, bool withAlpha, bool fillColour) {
  // Checks size and memory limits before anything is released, so a picture refused for its size
  // leaves the entry's old bitmaps in place. Uses dd's destination size, which makes setDimensions
  // a precondition.
  Image_Imdec *i = dd->imdec;
  Image_System *s = Image_getSystem(i->ctx);
  size_t bytes = 0, alphaBytes = 0;
  if (Wasp_Bitmap_checkSize(dd->destWidth, dd->destHeight, dd->colourFormat, nullptr, &bytes) != 0)
    return Image_Error_BadSize;
  if (withAlpha && Wasp_Bitmap_checkSize(dd->destWidth, dd->destHeight, dd->alphaFormat, nullptr, &alphaBytes) != 0)
    return Image_Error_BadSize;
  // The limit covers colour and alpha together, added in 64 bits so that the sum cannot wrap.
  if ((uint64_t)bytes + alphaBytes > (uint64_t)s->maxImageSize) return Image_Error_TooLarge;
  // White unless option 40 supplies another value. Only whether that value is zero matters below:
  // any other background is filled as white too.
  uint32_t background = 0x00FFFFFF;
  if (i->option != nullptr) {
    int type = -1;
    int err = i->option(i->optionData, 40, nullptr, &type);
    if (err == 0 && type == 4) {
      uint32_t value = 0;
      err = i->option(i->optionData, 40, &value, &type);
      if (err == 0) background = value;
    }
    if (err != 0) return err;
  }
  entry->level = dd->level;
  Image_Bitmaps_cleanupBitmaps(entry); // new bitmaps: a claim may still show the old ones
  const Image_BitmapsGeometry g = {dd->destWidth, dd->destHeight, dd->resolution, dd->colourFormat,
                                   withAlpha ? dd->alphaFormat : 0};
  int err = Image_Bitmaps_populate(entry, 1, withAlpha, &g);
  if (err != 0) return err;
  // Remembers the bitmap whose colour rows are still undefined, for fillUnwritten to finish. The
  // alpha rows are cleared right away in either case.
  dd->unfilled = fillColour ? nullptr : entry->bitmap;
  dd->fillZero = background == 0;
  dd->rowsWritten = 0;
  if (fillColour) fillRows(entry->bitmap, background == 0, 0);
  if (entry->alpha != nullptr) fillRows(entry->alpha, true, 0);
  entry->generation = i->generation;
  return 0;
}

void resetProgress(Image_DecodeData *dd) {
  // An inside-out box stands for empty: the first report's edges beat these extremes in every
  // comparison, so no separate flag is needed.
  dd->dirty[0] = dd->dirty[1] = INT32_MAX;
  dd->dirty[2] = dd->dirty[3] = INT32_MIN;
  dd->updateCount = 0;
  dd->nextUpdate = 0;
  dd->rowsSinceClock = 0;
}

// Locks the instance (unless idle) for a new output in the given formats:
// transparency as asked, progress reset and no stripe left over. The caller
// unlocks it.
void beginOutput(Image_DecodeData *dd, int colourFormat, int alphaFormat, int transparent) {
  Image_Imdec *i = dd->imdec;
  lockUnlessIdle(i);
  i->animKind = 1;
  dd->colourFormat = colourFormat;
  dd->alphaFormat = alphaFormat;
  if (transparent)
    i->status |= Image_Status_Transparent;
  else
    i->status &= ~(uint32_t)Image_Status_Transparent;
  resetProgress(dd);
  Wasp_Bitmap_destroy(dd->stripe);
  Wasp_Bitmap_destroy(dd->stripeAlpha);
  dd->stripe = dd->stripeAlpha = nullptr;
}

} // namespace

int Image_Internal_generateBaseBitmap(Image_DecodeData *dd, Image_Bitmaps *entry, int withAlpha) {
  return baseBitmap(dd, entry, withAlpha != 0, true);
}

int Image_Decoder_getBitmap(Image_DecodeData *dd, Wasp_Bitmap **bitmap, int colourFormat, Wasp_Bitmap **alpha,
                            int alphaFormat, int transparent) {
  // Hands the decoder the stored bitmap to draw into directly. The outputs are cleared first, so
  // they are null after any failure.
  if (bitmap != nullptr) *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  Image_Imdec *i = dd->imdec;
  beginOutput(dd, colourFormat, alphaFormat, transparent);
  // With no stripes in use, getStripe answers with the whole bitmap.
  dd->stripeRows = 0;
  if (alpha == nullptr) i->status &= ~(uint32_t)Image_Status_Alpha;
  int err = 0;
  // Extra halving works on returned stripes, so a decoder that needs it cannot draw straight into
  // the stored bitmap, which is smaller than its output.
  if (dd->extraShift != 0)
    err = Image_Error_Reduced;
  else if (i->current == nullptr)
    err = Error_MissingArgument;
  else
    // Only a pass no one else sees (the claim's own, holding the instance)
    // may leave the bitmap unfilled until convert returns.
    err = baseBitmap(dd, i->current, alpha != nullptr, !(dd->everyRow && idle(i)));
  if (err == 0) {
    if (bitmap != nullptr) *bitmap = i->current->bitmap;
    if (alpha != nullptr) *alpha = i->current->alpha;
    if (!idle(i)) i->generation++;
  }
  unlockUnlessIdle(i);
  return err;
}

// The decoder's promise to write all rows, which saves filling them beforehand. It has an effect
// only if given before getBitmap or stripeBitmap, where the flag is read.
void Image_Decoder_writesEveryRow(Image_DecodeData *dd) { dd->everyRow = 1; }

void Image_Internal_fillUnwritten(Image_DecodeData *dd) {
  Image_Imdec *i = dd->imdec;
  // Comparing the pointers makes sure that a bitmap which has since been replaced is not written
  // to. With 100 rows of which 60 were reported from the top, rows 60 to 99 are filled.
  if (dd->unfilled != nullptr && i->current != nullptr && i->current->bitmap == dd->unfilled)
    fillRows(dd->unfilled, dd->fillZero != 0, dd->rowsWritten);
  dd->unfilled = nullptr;
}

int Image_Decoder_getStripe(Image_DecodeData *dd, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha, int32_t row,
                            int32_t *rows) {
  Image_Imdec *i = dd->imdec;
  // The same buffer serves every stripe, so its rows must be returned before the next request. The
  // last stripe may be short: with 100 output rows and stripes of 16, row 96 yields 4. stripeRow
  // is noted for returnStripe, which is not told the row.
  if (dd->stripe != nullptr) {
    if (bitmap != nullptr) *bitmap = dd->stripe;
    if (alpha != nullptr) *alpha = dd->stripeAlpha;
    dd->stripeRow = row;
    int32_t left = dd->outHeight - row;
    if (rows != nullptr) *rows = dd->stripeRows < left ? dd->stripeRows : left;
    return 0;
  }
  // Without a stripe buffer the whole bitmap was handed out at row 0, so later requests leave the
  // outputs as they are.
  if (row != 0 && dd->stripeRows != 0) return 0;
  if (bitmap != nullptr) *bitmap = i->current == nullptr ? nullptr : i->current->bitmap;
  if (alpha != nullptr) *alpha = i->current == nullptr ? nullptr : i->current->alpha;
  dd->stripeRow = 0;
  if (rows != nullptr) *rows = dd->outHeight;
  return 0;
}

int Image_Decoder_stripeBitmap(Image_DecodeData *dd, int colourFormat, int alphaFormat, int wantAlpha,
                               int transparent, int32_t *outputBox) {
  // Prepares output for a decoder that works in stripes. A separate stripe buffer is made only
  // when rows must be reduced or cut to the target; otherwise the decoder draws into the stored
  // bitmap, and getStripe hands that out.
  Image_Imdec *i = dd->imdec;
  beginOutput(dd, colourFormat, alphaFormat, transparent);
  if (outputBox != nullptr)
    for (int k = 0; k < 4; k++) outputBox[k] = dd->outputBox[k];
  if (!wantAlpha) i->status &= ~(uint32_t)Image_Status_Alpha;
  const bool reduce = dd->extraShift != 0 && dd->stripeRows != 0;
  const bool targeted = dd->target != nullptr && dd->stripeRows != 0;
  int err = 0;
  if (i->current == nullptr) {
    err = Error_MissingArgument;
  } else if (reduce || targeted) {
    if (reduce) {
      // The fixed reducers serve b5g6r5 colour and g8 alpha; a stripe holds
      // whole blocks of 2^shift rows so that no block straddles two stripes.
      if (colourFormat != Pixel_Format_b5g6r5 || (wantAlpha && alphaFormat != Pixel_Format_g8))
        err = Image_Error_Reduced;
      int32_t block = (int32_t)1 << dd->extraShift;
      // Rounds up to whole blocks: 10 rows with a shift of 2 become 12.
      dd->stripeRows = (dd->stripeRows + block - 1) / block * block;
    }
    if (err == 0) err = Image_Internal_generateBaseBitmap(dd, i->current, wantAlpha);
    // The stripe has the decoder's output width, while the stored bitmap has the reduced and cut
    // destination size; moveStripeInto bridges the two.
    if (err == 0) err = Wasp_Bitmap_create(&dd->stripe, dd->outWidth, dd->stripeRows, colourFormat, dd->resolution);
    if (err == 0 && wantAlpha)
      err = Wasp_Bitmap_create(&dd->stripeAlpha, dd->outWidth, dd->stripeRows, alphaFormat, dd->resolution);
    // Both stripes go if either fails, so getStripe cannot hand out colour without the alpha that
    // was asked for.
    if (err != 0) {
      Wasp_Bitmap_destroy(dd->stripe);
      Wasp_Bitmap_destroy(dd->stripeAlpha);
      dd->stripe = dd->stripeAlpha = nullptr;
    }
  } else {
    // The decoder writes into the stored bitmap itself: as in getBitmap, a
    // pass no one else sees may leave it unfilled.
    err = baseBitmap(dd, i->current, wantAlpha != 0, !(dd->everyRow && idle(i)));
  }
  if (err == 0 && !idle(i)) i->generation++;
  unlockUnlessIdle(i);
  return err;
}

namespace {

// Moves a returned stripe of rows output rows into the stored bitmap: with
// an extra shift the stripe is first reduced in place (each reduced row
// lands at the start of its block's first row). Reduced row r, column c
// goes to the stored bitmap's row r - y0, column c - x0, where (x0, y0) is
// the corner of the part the stored bitmap holds; what falls outside it is
// dropped.
void moveStripeInto(const Image_DecodeData *dd, Wasp_Bitmap *stripe, Wasp_Bitmap *stored, int32_t rows,
                    bool reduced) {
  if (stripe == nullptr || stored == nullptr || stripe->format != stored->format) return;
  const int shift = dd->extraShift;
  const bool is565 = stripe->format == Pixel_Format_b5g6r5;
  // Reducers are used for shifts 1 to 3 in these two formats; anything else moves nothing.
  if (shift < 0 || shift > 3 || (shift > 0 && !is565 && stripe->format != Pixel_Format_g8)) return;
  uint8_t *pixels = Wasp_Bitmap_pixelAt(stripe, 0, 0);
  const ptrdiff_t stride = stripe->stride;
  if (shift > 0 && !reduced)
    (is565 ? Wasp_Bitmap_subSample565 : Wasp_Bitmap_subSample8)[shift](pixels, stride, stripe->width, rows);
  const bool targeted = dd->target != nullptr;
  const int32_t x0 = targeted ? dd->reduced.x0 : 0, y0 = targeted ? dd->reduced.y0 : 0;
  // Exact only if stripeRow is a multiple of the block, which holds when the decoder advances by
  // full stripes. With a shift of 2, a stripe at row 24 starts at reduced row 6.
  const int32_t first = dd->stripeRow >> shift;
  // A partial block at the bottom of the picture still gives a row: 10 rows with a shift of 2 make
  // 3.
  const int32_t count = (rows + (1 << shift) - 1) >> shift;
  const int32_t reducedWidth = (stripe->width + (1 << shift) - 1) >> shift;
  int32_t width = reducedWidth - x0;
  if (width > stored->width) width = stored->width;
  if (width <= 0) return;
  const size_t size = (size_t)Pixel_getSize(stripe->format);
  for (int32_t k = 0; k < count; k++) {
    const int32_t to = first + k - y0;
    if (to < 0 || to >= stored->height) continue;
    // Reduced row k lies at the start of source row k << shift, the first row of its block, so the
    // unshifted index would read leftover pixels.
    memcpy(Wasp_Bitmap_pixelAt(stored, 0, to), pixels + (ptrdiff_t)(k << shift) * stride + (size_t)x0 * size,
           (size_t)width * size);
  }
}

} // namespace

int Image_Decoder_returnStripe(Image_DecodeData *dd, Wasp_Bitmap *bitmap, Wasp_Bitmap *alpha) {
  Image_Imdec *i = dd->imdec;
  // The mark counts for one returned stripe and is cleared even if nothing is moved, so a decoder
  // that reduces stripes itself has to set it again for each.
  const bool reduced = dd->stripeReduced != 0;
  dd->stripeReduced = 0;
  if (dd->stripe == nullptr || i->current == nullptr) return 0;
  int32_t rows = dd->outHeight - dd->stripeRow;
  if (rows > dd->stripeRows) rows = dd->stripeRows;
  if (rows <= 0) return 0;
  // Only dd's own buffers are moved. When the decoder drew into the stored bitmap there is no
  // stripe, and the call has already returned.
  if (bitmap == dd->stripe)
    moveStripeInto(dd, dd->stripe, i->current->bitmap, rows, reduced && dd->stripe->format == Pixel_Format_b5g6r5);
  if (alpha != nullptr && alpha == dd->stripeAlpha)
    moveStripeInto(dd, dd->stripeAlpha, i->current->alpha, rows,
                   reduced && dd->stripeAlpha->format == Pixel_Format_g8);
  return 0;
}

// To be called before the returnStripe it applies to; that stripe is then copied without being
// reduced a second time.
void Image_Decoder_stripeReduced(Image_DecodeData *dd) { dd->stripeReduced = 1; }

int Image_Decoder_moreDecoded(Image_DecodeData *dd, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Reports come in the decoder's output pixels and are gathered into one box of presented pixels.
  // A decoder must stop when this returns Error_Shutdown.
  Image_Imdec *i = dd->imdec;
  // The thread yields, and notices a shutdown, once per 16 rows reported.
  if (height > 0) dd->rowsSinceYield += height < 16 ? height : 16;
  // A report without height checks for a shutdown every time, which lets a decoder stay responsive
  // while it has no rows to show.
  if (height <= 0 || dd->rowsSinceYield >= 16) {
    dd->rowsSinceYield = 0;
    if (Pal_Thread_testShutdown(i->ctx)) return Error_Shutdown;
  }
  // Whole rows reported from the top down, for the rows left unfilled.
  if (dd->unfilled != nullptr && x <= 0 && (int64_t)x + width >= dd->unfilled->width && height > 0 &&
      y <= dd->rowsWritten && (int64_t)y + height > dd->rowsWritten)
    dd->rowsWritten = (int32_t)((int64_t)y + height);
  // Comes after the rowsWritten update on purpose: bitmaps are left unfilled just for idle passes,
  // so those need the count although they send no updates.
  if (idle(i)) return 0;
  int shift = dd->extraShift;
  int64_t x0 = (int64_t)x << shift, y0 = (int64_t)y << shift;
  int64_t x1 = ((int64_t)x + width) << shift, y1 = ((int64_t)y + height) << shift;
  // Scales to the presented size, rounding the near edges down and the far edges up so that no
  // touched pixel is missed. With a width of 100 presented as 50, columns 11 to 13 become 5 to 7.
  if ((i->presentedWidth != i->width || i->presentedHeight != i->height) && i->width > 0 && i->height > 0) {
    x0 = x0 * i->presentedWidth / i->width;
    y0 = y0 * i->presentedHeight / i->height;
    x1 = (x1 * i->presentedWidth + i->width - 1) / i->width;
    y1 = (y1 * i->presentedHeight + i->height - 1) / i->height;
  }
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > i->presentedWidth) x1 = i->presentedWidth;
  if (y1 > i->presentedHeight) y1 = i->presentedHeight;
  if (x0 < x1 && y0 < y1) {
    if (x0 < dd->dirty[0]) dd->dirty[0] = (int32_t)x0;
    if (y0 < dd->dirty[1]) dd->dirty[1] = (int32_t)y0;
    if (x1 > dd->dirty[2]) dd->dirty[2] = (int32_t)x1;
    if (y1 > dd->dirty[3]) dd->dirty[3] = (int32_t)y1;
  }
  // An update goes out at once after 100 reports or when the box covers the whole picture;
  // otherwise the clock decides, and the box keeps growing meanwhile.
  dd->updateCount++;
  bool whole = dd->dirty[0] <= 0 && dd->dirty[1] <= 0 && dd->dirty[2] >= i->presentedWidth &&
               dd->dirty[3] >= i->presentedHeight;
  if (height > 0) dd->rowsSinceClock += height < 16 ? height : 16;
  if (dd->updateCount < 100 && !whole) {
    // The clock is read for the first report after an update, then once
    // per 16 rows.
    if (dd->nextUpdate != 0 && dd->rowsSinceClock < 16) return 0;
    dd->rowsSinceClock = 0;
    if ((int32_t)(Pal_ms_clock() - dd->nextUpdate) < 0) return 0;
  }
  if (dd->dirty[0] < dd->dirty[2]) Image_Internal_imageUpdatedBox(i, dd->dirty);
  resetProgress(dd);
  // Must follow resetProgress, which sets nextUpdate to 0. The next timed update is then due in
  // half a second.
  dd->nextUpdate = Pal_ms_clock() + 500;
  return 0;
}

// Adds bits without clearing any. The alpha bit is also noted in alphaReported, as setDimensions
// does.
void Image_Decoder_addFlags(Image_DecodeData *dd, uint32_t flags) {
  if (dd == nullptr || dd->imdec == nullptr) return;
  Image_Imdec *i = dd->imdec;
  Image_Internal_lockForDecoder(i);
  i->status |= flags;
  if (flags & Image_Status_Alpha) i->alphaReported = 1;
  Image_Internal_unlockForDecoder(i);
}

void Image_Decoder_setTransparent(Image_DecodeData *dd, int on) {
  Image_Imdec *i = dd->imdec;
  Image_Internal_lockForDecoder(i);
  if (on)
    i->status |= Image_Status_Transparent;
  else
    i->status &= ~(uint32_t)Image_Status_Transparent;
  Image_Internal_unlockForDecoder(i);
}

void Image_Decoder_setOrientation(Image_DecodeData *dd, uint8_t orientation) {
  Image_Imdec *i = dd->imdec;
  lockUnlessIdle(i);
  i->orientation = orientation;
  unlockUnlessIdle(i);
}

// From now on the stream is not rewound between passes, nor closed merely because its source could
// be reopened.
void Image_Decoder_requestPersistentStream(Image_DecodeData *dd) {
  Image_Imdec *i = dd->imdec;
  lockUnlessIdle(i);
  i->persistentStream = 1;
  unlockUnlessIdle(i);
}

void Image_Decoder_closeStream(Image_DecodeData *dd) {
  Image_Imdec *i = dd->imdec;
  lockUnlessIdle(i);
  Image_Internal_closeFile(i, 0);
  unlockUnlessIdle(i);
}

void Image_Decoder_removeAlphaBitmap(Image_DecodeData *dd) {
  Image_Imdec *i = dd->imdec;
  lockUnlessIdle(i);
  if (i->current != nullptr && i->current->alpha != nullptr) {
    // The entry is given its bitmaps again straight after the destroy, under the same lock, so
    // that it does not keep a pointer to the freed alpha.
    Wasp_Bitmap_destroy(i->current->alpha);
    Image_Bitmaps_setBitmaps(i->current, i->current->bitmap, nullptr);
  }
  i->status &= ~(uint32_t)Image_Status_Alpha;
  i->alphaReported = 0;
  if (!idle(i)) i->generation++;
  unlockUnlessIdle(i);
}

int Image_Decoder_isThumbnail(Image_DecodeData *dd) { return (dd->imdec->flags & Image_Flag_Thumbnail) ? 1 : 0; }

int Image_Decoder_getMaxAnimLoops(Image_DecodeData *dd) {
  Image_System *s = Image_getSystem(dd->imdec->ctx);
  return s == nullptr ? 0 : s->maxAnimLoops;
}

// Scores a file against the decoders without creating an image. A file with fewer than 12 bytes
// gives a score of 0 and no error.
int Image_recogniseFile(Kelda_Context *ctx, File *file, int *score, int *fileType) {
  if (score != nullptr) *score = 0;
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr || file == nullptr || score == nullptr) return Error_MissingArgument;
  const unsigned char *bytes = nullptr;
  size_t length = 0;
  int err = File_read(file, 12, &bytes, &length);
  if (err != 0) return err;
  if (length > 11) {
    // Slots are tried up to the first empty one or a score of 100. The score and file type change
    // together only for a strictly better match, so the earlier slot wins a tie.
    for (int slot = 0; slot < Image_DecoderSlots && s->decoders[slot] != nullptr; slot++) {
      Image_DecoderOps *d = s->decoders[slot];
      int got = 0;
      err = d->recognise(&got, nullptr, nullptr, bytes, (int)(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), 0x1C);
      if (err != 0) break;
      if (got > *score) {
        *score = got;
        if (d->formatInfo != nullptr && fileType != nullptr) *fileType = Image_getMimeType(d->formatInfo());
      }
      if (*score >= 100) break;
    }
  }
  // Ends the read begun above even when a recogniser failed, since bytes belongs to that read. The
  // recogniser's error takes precedence over one from here.
  int done = File_readDone(file, 0);
  return err != 0 ? err : done;
}
