/*
 * Forwards destruction and panel set-up to the function pointers at the head of a layout record,
 * after checking the pointers each call needs.
 */
#include "app/fileviewer/pages/mathpath_path.h"

#include <stddef.h>

#include "ui/component/ue2_error.h"

void MathpathPath_destroy(MathpathPath *path)
{
  if (path == NULL || path->destroy == NULL)
    return;
  path->destroy(path);
}

UE2Error *MathpathPath_setupPanel(MathpathPath *path, UE2MathPath *mathPath)
{
  if (path == NULL || mathPath == NULL || path->setupPanel == NULL)
    return UE2Error_createErrorNum(NULL, UE2Error_BadArgument);
  return path->setupPanel(path, mathPath);
}
