// The numbers of the window's gadgets, image slots and fonts, named once for the whole program.
#pragma once

#include "platform/types.h"

namespace app {

using platform::FontId;
using platform::GadgetId;
using platform::ImageId;

namespace gadget {
inline constexpr GadgetId kTabPanel = 0;
inline constexpr GadgetId kPictureList = 1;
inline constexpr GadgetId kRightFrame = 2;
inline constexpr GadgetId kLowerFrame = 3;
inline constexpr GadgetId kListContainer = 4;
inline constexpr GadgetId kOptionsContainer = 5;
inline constexpr GadgetId kPreviewContainer = 6;
inline constexpr GadgetId kSizesContainer = 7;
inline constexpr GadgetId kDesignUpperContainer = 8;
inline constexpr GadgetId kDesignLowerContainer = 9;
inline constexpr GadgetId kCreditsContainer = 10;
inline constexpr GadgetId kTargetContainer = 11;
inline constexpr GadgetId kPicturesButton = 16;
inline constexpr GadgetId kFolderButton = 17;
inline constexpr GadgetId kGermanFlag = 19;
inline constexpr GadgetId kEnglishFlag = 20;
inline constexpr GadgetId kTitleField = 23;
inline constexpr GadgetId kDescriptionField = 24;
inline constexpr GadgetId kTargetFolderField = 25;
inline constexpr GadgetId kUpperOption = 30;
inline constexpr GadgetId kLowerOption = 31;
inline constexpr GadgetId kTargetFolderButton = 85;
inline constexpr GadgetId kFirstSwatch = 86;
inline constexpr GadgetId kSecondSwatch = 87;
inline constexpr GadgetId kPreviewPane = 92;
inline constexpr GadgetId kEditButton = 93;
inline constexpr GadgetId kPictureSizeList = 94;
inline constexpr GadgetId kThumbnailSizeList = 95;
inline constexpr GadgetId kPlacementList = 96;
inline constexpr GadgetId kCredits = 100;
inline constexpr GadgetId kFirstSpin = 102;
inline constexpr GadgetId kSecondSpin = 103;
inline constexpr GadgetId kPreviewPicture = 105;
// The gallery's own gadgets in container 11, below the folder row.
inline constexpr GadgetId kGalleryButton = 106;
inline constexpr GadgetId kGalleryProgress = 107;
inline constexpr GadgetId kGalleryStatus = 108;
inline constexpr GadgetId kGalleryOpenButton = 109;  // opens the gallery made last in the browser
// The tab "Programm-Einstellungen": its container, the two marks (image buttons showing the option
// marks) with their labels, the three spins with their labels, and the status line.
inline constexpr GadgetId kProgramSettingsContainer = 130;
inline constexpr GadgetId kRememberSettingsMark = 131;
inline constexpr GadgetId kRememberSettingsLabel = 132;
inline constexpr GadgetId kRememberListMark = 133;
inline constexpr GadgetId kRememberListLabel = 134;
inline constexpr GadgetId kWorkersLabel = 135;
inline constexpr GadgetId kWorkersSpin = 136;
inline constexpr GadgetId kPictureQualityLabel = 137;
inline constexpr GadgetId kPictureQualitySpin = 138;
inline constexpr GadgetId kThumbnailQualityLabel = 139;
inline constexpr GadgetId kThumbnailQualitySpin = 140;
inline constexpr GadgetId kProgramSettingsStatus = 141;
}  // namespace gadget

namespace image {
inline constexpr ImageId kPicturesGerman = 12;
inline constexpr ImageId kFolderGerman = 13;
inline constexpr ImageId kFolderEnglish = 14;
inline constexpr ImageId kPicturesEnglish = 15;
inline constexpr ImageId kGermanFlag = 21;
inline constexpr ImageId kEnglishFlag = 22;
inline constexpr ImageId kMarkEmpty = 28;
inline constexpr ImageId kMarkChosen = 29;
inline constexpr ImageId kPicturesGermanHover = 88;
inline constexpr ImageId kFolderGermanHover = 89;
inline constexpr ImageId kFolderEnglishHover = 90;
inline constexpr ImageId kPicturesEnglishHover = 91;
inline constexpr ImageId kCredits = 101;
inline constexpr ImageId kPreview = 104;
inline constexpr ImageId kWindowIcon = 120;

// The labels of the tab "Programm-Einstellungen": settings caption n (1 to 5) in German in image
// 128 + 2n and in English in 129 + 2n.
constexpr ImageId GermanSettingsLabel(int caption) { return 128 + 2 * caption; }
constexpr ImageId EnglishSettingsLabel(int caption) { return 129 + 2 * caption; }

// Caption n is drawn in German into image 47 + 2n and in English into 48 + 2n.
constexpr ImageId GermanLabel(int caption) { return 47 + 2 * caption; }
constexpr ImageId EnglishLabel(int caption) { return 48 + 2 * caption; }
}  // namespace image

// The label gadgets: each shows the picture of one caption, image::GermanLabel(caption) or
// image::EnglishLabel(caption) after the language.
struct LabelGadget {
    GadgetId gadget;
    int caption;
};

namespace label {
inline constexpr LabelGadget kLanguage = {35, 1};
inline constexpr LabelGadget kGalleryTitle = {36, 2};
inline constexpr LabelGadget kDescription = {37, 3};
inline constexpr LabelGadget kTargetFolder = {38, 4};
inline constexpr LabelGadget kThumbnailCaptions = {39, 5};
inline constexpr LabelGadget kWithNames = {40, 6};
inline constexpr LabelGadget kWithoutCaptions = {41, 7};
inline constexpr LabelGadget kBackgroundColour = {42, 8};
inline constexpr LabelGadget kTextColour = {43, 9};
inline constexpr LabelGadget kPerPage = {44, 13};
inline constexpr LabelGadget kColumns = {45, 14};
inline constexpr LabelGadget kRows = {46, 15};
inline constexpr LabelGadget kPictureSize = {97, 10};
inline constexpr LabelGadget kThumbnailSize = {98, 11};
inline constexpr LabelGadget kPlacement = {99, 12};
}  // namespace label

// The label gadgets of the tab "Programm-Einstellungen", each showing a settings caption.
namespace settings_label {
inline constexpr LabelGadget kRememberSettings = {gadget::kRememberSettingsLabel, 1};
inline constexpr LabelGadget kRememberList = {gadget::kRememberListLabel, 2};
inline constexpr LabelGadget kWorkers = {gadget::kWorkersLabel, 3};
inline constexpr LabelGadget kPictureQuality = {gadget::kPictureQualityLabel, 4};
inline constexpr LabelGadget kThumbnailQuality = {gadget::kThumbnailQualityLabel, 5};
}  // namespace settings_label

namespace font {
inline constexpr FontId kLabels = 82;
inline constexpr FontId kCredits = 83;
inline constexpr FontId kContact = 84;
}  // namespace font

}  // namespace app
