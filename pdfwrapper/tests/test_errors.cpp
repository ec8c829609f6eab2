// Result codes, the exception, image types and library start-up.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDFKit.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFError.h"
#include "pdfwrapper/PDFPage.h"

using namespace FSPDFWrapper;

// Checks how kit result codes become wrapper codes and exceptions, how image type names and
// numbers convert, and how library start-up and kit strings behave. The conversion and exception
// tests call free functions directly. The PdfLibrary tests share a fixture that shuts the library
// down and then measures kit calls as differences from a baseline. FSKitTest_FailNext makes a
// chosen kit call fail, so the error paths run without a broken kit.
TEST(PdfErrors, KitResultsMapToLayerCodes) {
  struct Case {
    FS_RESULT kit;
    PDFError expected;
  } cases[] = {{-8, PDF_FILE_ERROR},     {-7, PDF_FORMAT_ERROR}, {-6, PDF_PASSWORD_ERROR},
               {-5, PDF_SDK_ERROR},      {-9, PDF_SDK_ERROR},    {-14, PDF_SDK_ERROR},
               {-16, PDF_SDK_ERROR},     {-1, PDF_SDK_ERROR}};
  // Three of these results keep a distinct meaning; the other five collapse into PDF_SDK_ERROR, so
  // the code alone cannot tell them apart.
  for (const Case& c : cases)
    EXPECT_EQ(toPDFError(c.kit), c.expected) << c.kit;
}

TEST(PdfErrors, ThrowIfFoxitErrorCarriesCodeAndMessage) {
  try {
    throwIfFoxitError(-6, "FSPDF_Doc_StartLoad");
    FAIL() << "no exception";
  } catch (const FoxitWrapperException& e) {
    EXPECT_EQ(e.getCode(), PDF_PASSWORD_ERROR);
    EXPECT_STREQ(e.what(), "Foxit SDK call to FSPDF_Doc_StartLoad failed with error code -6");
  }
  EXPECT_NO_THROW(throwIfFoxitError(0, "x"));
  // A positive result counts as success, so the check must not reject every nonzero value.
  EXPECT_NO_THROW(throwIfFoxitError(2, "x"));
}

TEST(PdfErrors, ThrowIfFalseUsesFlagForCode) {
  EXPECT_NO_THROW(throwIfFalse(true, "fine"));
  try {
    throwIfFalse(false, "checked");
    FAIL();
  } catch (const FoxitWrapperException& e) {
    EXPECT_EQ(e.getCode(), PDF_WRAPPER_ERROR);
    EXPECT_STREQ(e.what(), "checked");
  }
  try {
    // Passing false as the third argument selects PDF_UNKNOWN_ERROR; leaving it out gives
    // PDF_WRAPPER_ERROR, as above.
    throwIfFalse(false, "other", false);
    FAIL();
  } catch (const FoxitWrapperException& e) {
    EXPECT_EQ(e.getCode(), PDF_UNKNOWN_ERROR);
  }
  FoxitWrapperException copy(PDF_FILE_ERROR, "m");
  FoxitWrapperException second = copy;
  EXPECT_EQ(second.getCode(), PDF_FILE_ERROR);
  EXPECT_STREQ(second.what(), "m");
}

TEST(PdfErrors, ImageTypeNames) {
  struct Case {
    const char* name;
    PDFImageType type;
  } cases[] = {{"bmp", PDF_IMAGE_BMP},   {"jpg", PDF_IMAGE_JPG},   {"jpeg", PDF_IMAGE_JPG},
               {"png", PDF_IMAGE_PNG},   {"gif", PDF_IMAGE_GIF},   {"tiff", PDF_IMAGE_TIFF},
               {"jpx", PDF_IMAGE_JPX},   {"PNG", PDF_IMAGE_UNKNOWN}, {"", PDF_IMAGE_UNKNOWN},
               {"tif", PDF_IMAGE_UNKNOWN}};
  // Matching is exact: "PNG" and "tif" are unknown, while "jpg" and "jpeg" share one type, which
  // is named "jpg" on the way back.
  for (const Case& c : cases)
    EXPECT_EQ(imageTypeFromName(c.name), c.type) << c.name;
  EXPECT_EQ(imageTypeName(PDF_IMAGE_UNKNOWN), "");
  EXPECT_EQ(imageTypeName(PDF_IMAGE_TIFF), "tiff");
  EXPECT_EQ(imageTypeName(PDF_IMAGE_JPG), "jpg");
  EXPECT_EQ(imageTypeFromInt(3), PDF_IMAGE_PNG);
  EXPECT_EQ(imageTypeFromInt(0), PDF_IMAGE_UNKNOWN);
  // Numbers past either end give the unknown type instead of an exception.
  EXPECT_EQ(imageTypeFromInt(7), PDF_IMAGE_UNKNOWN);
  EXPECT_EQ(imageTypeFromInt(-2), PDF_IMAGE_UNKNOWN);
}

// Every case starts with the library shut down, as in a new process; kit calls are
// counted from there.
class PdfLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Finalising comes before the counts are read; otherwise the destroy calls it makes could be
    // charged to the test.
    finalizeLibrary();
    for (const char* name : {"FSCRT_Library_CreateDefaultMgr", "FSCRT_Library_DestroyDefaultMgr",
                             "FSCRT_PDFModule_Initialize", "FSCRT_PDFModule_Finalize"})
      start_[name] = FSKitTest_CallCount(name);
  }
  // Drops a planned failure that no call used up, so it cannot strike the next test.
  void TearDown() override { FSKitTest_ClearFailures(); }
  int64_t calls(const char* name) { return FSKitTest_CallCount(name) - start_[name]; }

 private:
  std::map<std::string, int64_t> start_;
};

TEST_F(PdfLibrary, SecondInitialisationDoesNothing) {
  initializeLibrary();
  initializeLibrary();
  EXPECT_EQ(calls("FSCRT_Library_CreateDefaultMgr"), 1);
  EXPECT_EQ(calls("FSCRT_PDFModule_Initialize"), 1);
}

TEST_F(PdfLibrary, RetriesAfterModuleFailure) {
  FSKitTest_FailNext("FSCRT_PDFModule_Initialize", -5);
  try {
    initializeLibrary();
    FAIL() << "no exception";
  } catch (const FoxitWrapperException& e) {
    EXPECT_EQ(e.getCode(), PDF_SDK_ERROR);
    EXPECT_STREQ(e.what(), "Foxit SDK call to FSCRT_PDFModule_Initialize failed with error code -5");
  }
  // The memory manager was destroyed again; the next call starts over.
  EXPECT_EQ(calls("FSCRT_Library_DestroyDefaultMgr"), 1);
  // A failed start must not be remembered as done: this call creates a second manager, and the one
  // after it adds none.
  initializeLibrary();
  EXPECT_EQ(calls("FSCRT_Library_CreateDefaultMgr"), 2);
  initializeLibrary();
  EXPECT_EQ(calls("FSCRT_Library_CreateDefaultMgr"), 2);
}

TEST_F(PdfLibrary, ManagerFailurePropagatesWithoutFinalising) {
  FSKitTest_FailNext("FSCRT_Library_CreateDefaultMgr", -5);
  EXPECT_THROW(initializeLibrary(), FoxitWrapperException);
  // The module was never initialised, so there is nothing to finalise.
  EXPECT_EQ(calls("FSCRT_PDFModule_Finalize"), 0);
  EXPECT_NO_THROW(initializeLibrary());
}

TEST(PdfKitStrings, FoxitStringOwnsOneKitString) {
  {
    // The explicit length keeps the embedded NUL, so all three bytes must arrive.
    FoxitString s(std::string("a\0b", 3));
    EXPECT_EQ(s.get()->len, 3u);
    EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_BSTR), 1);
  }
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_BSTR), 0);
  FSKitTest_FailNext("FSCRT_BStr_Set", -5);
  try {
    // The constructor throws, so s never exists and its destructor does not run.
    FoxitString s("x");
    FAIL();
  } catch (const FoxitWrapperException& e) {
    EXPECT_STREQ(e.what(), "Foxit SDK call to FSCRT_BStr_Set failed with error code -5");
  }
}
