// The numbers of the window's gadgets, image slots and fonts, named once for the whole program.
#pragma once

#include "toolkit/types.h"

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
// The upload's gadgets on tab 3 "Gallery-Upload", in container 140; the labels are in upload_label.
inline constexpr GadgetId kUploadContainer = 140;
inline constexpr GadgetId kUploadAddressField = 142;
inline constexpr GadgetId kUploadPublicField = 144;
inline constexpr GadgetId kUploadKeyField = 146;
inline constexpr GadgetId kUploadPasswordField = 148;
inline constexpr GadgetId kUploadButton = 149;
inline constexpr GadgetId kUploadProgress = 150;
inline constexpr GadgetId kUploadStatus = 151;
inline constexpr GadgetId kUploadOpenButton = 152;  // opens the public address of the gallery uploaded last
// The picture pages' options on the tab "Design", in container 8: a heading, then a mark with its
// label for each option.
inline constexpr GadgetId kPageOptionsHeading = 130;
inline constexpr GadgetId kPhotoDateMark = 131;
inline constexpr GadgetId kPhotoDateLabel = 132;
inline constexpr GadgetId kPhotoDescriptionMark = 133;
inline constexpr GadgetId kPhotoDescriptionLabel = 134;
inline constexpr GadgetId kOriginalLinkMark = 135;
inline constexpr GadgetId kOriginalLinkLabel = 136;
// The tab "Programm-Einstellungen": its container, the two marks (image buttons showing the option
// marks) with their labels, the three spins with their labels, and the status line.
inline constexpr GadgetId kProgramSettingsContainer = 170;
inline constexpr GadgetId kRememberSettingsMark = 171;
inline constexpr GadgetId kRememberSettingsLabel = 172;
inline constexpr GadgetId kRememberListMark = 173;
inline constexpr GadgetId kRememberListLabel = 174;
inline constexpr GadgetId kWorkersLabel = 175;
inline constexpr GadgetId kWorkersSpin = 176;
inline constexpr GadgetId kPictureQualityLabel = 177;
inline constexpr GadgetId kPictureQualitySpin = 178;
inline constexpr GadgetId kThumbnailQualityLabel = 179;
inline constexpr GadgetId kThumbnailQualitySpin = 180;
inline constexpr GadgetId kProgramSettingsStatus = 181;
// The tab "Vorschau": its container, the row of looks above the page (a mark with its label each:
// desktop or phone, and twice the density), the line that says why there is no page, and the
// container that the page fills.
inline constexpr GadgetId kGalleryPreviewContainer = 190;
inline constexpr GadgetId kDesktopLookMark = 191;
inline constexpr GadgetId kDesktopLookLabel = 192;
inline constexpr GadgetId kPhoneLookMark = 193;
inline constexpr GadgetId kPhoneLookLabel = 194;
inline constexpr GadgetId kDoubleDensityMark = 195;
inline constexpr GadgetId kDoubleDensityLabel = 196;
inline constexpr GadgetId kGalleryPreviewStatus = 197;
inline constexpr GadgetId kGalleryPreviewPage = 198;
}  // namespace gadget

// The entries of the picture list's context menu.
namespace list_entry {
inline constexpr int kRemove = 1;
inline constexpr int kMoveUp = 2;
inline constexpr int kMoveDown = 3;
inline constexpr int kSortByName = 4;
inline constexpr int kSortByDate = 5;
inline constexpr int kUndo = 6;
}  // namespace list_entry

namespace image {
// German and English faces have no common distance: the pictures button goes from 12 to 15, the
// folder button from 13 to 14. Each face therefore has to be named, not computed from the other
// language's.
inline constexpr ImageId kPicturesGerman = 12;
inline constexpr ImageId kFolderGerman = 13;
inline constexpr ImageId kFolderEnglish = 14;
inline constexpr ImageId kPicturesEnglish = 15;
// The flag names exist for gadgets too, with other numbers: the German flag is gadget 19 but image
// 21. Keep the namespace in front when using them.
inline constexpr ImageId kGermanFlag = 21;
inline constexpr ImageId kEnglishFlag = 22;
inline constexpr ImageId kMarkEmpty = 28;
inline constexpr ImageId kMarkChosen = 29;
// Each hover image lies 76 above its plain face, as 12 and 88 do for the German pictures button.
inline constexpr ImageId kPicturesGermanHover = 88;
inline constexpr ImageId kFolderGermanHover = 89;
inline constexpr ImageId kFolderEnglishHover = 90;
inline constexpr ImageId kPicturesEnglishHover = 91;
inline constexpr ImageId kCredits = 101;
inline constexpr ImageId kPreview = 104;
inline constexpr ImageId kWindowIcon = 120;

// The labels of the tab "Programm-Einstellungen": settings caption n (1 to 5) in German in image
// 168 + 2n and in English in 169 + 2n.
constexpr ImageId GermanSettingsLabel(int caption) { return 168 + 2 * caption; }
constexpr ImageId EnglishSettingsLabel(int caption) { return 169 + 2 * caption; }

// Caption n is drawn in German into image 47 + 2n and in English into 48 + 2n.
constexpr ImageId GermanLabel(int caption) { return 47 + 2 * caption; }
constexpr ImageId EnglishLabel(int caption) { return 48 + 2 * caption; }

// Upload caption n (0 to 3) is drawn in German into image 160 + 2n and in English into 161 + 2n.
constexpr ImageId GermanUploadLabel(int caption) { return 160 + 2 * caption; }
constexpr ImageId EnglishUploadLabel(int caption) { return 161 + 2 * caption; }
// The labels of the tab "Design" (keys Design1 to Design4): caption n in German into 128 + 2n, in
// English into 129 + 2n.
constexpr ImageId GermanDesignLabel(int caption) { return 128 + 2 * caption; }
constexpr ImageId EnglishDesignLabel(int caption) { return 129 + 2 * caption; }
// The labels of the tab "Vorschau" (keys Vorschau1 to Vorschau3): caption n in German into
// 180 + 2n, in English into 181 + 2n.
constexpr ImageId GermanPreviewLabel(int caption) { return 180 + 2 * caption; }
constexpr ImageId EnglishPreviewLabel(int caption) { return 181 + 2 * caption; }
}  // namespace image

// The label gadgets: each shows the picture of one caption, image::GermanLabel(caption) or
// image::EnglishLabel(caption) after the language.
struct LabelGadget {
    // Stays the same in both languages; a switch only gives it another picture.
    GadgetId gadget;
    int caption;
};

namespace label {
// Caption 1 is shown from image 49 in German and 50 in English.
inline constexpr LabelGadget kLanguage = {35, 1};
inline constexpr LabelGadget kGalleryTitle = {36, 2};
inline constexpr LabelGadget kDescription = {37, 3};
inline constexpr LabelGadget kTargetFolder = {38, 4};
inline constexpr LabelGadget kThumbnailCaptions = {39, 5};
inline constexpr LabelGadget kWithNames = {40, 6};
inline constexpr LabelGadget kWithoutCaptions = {41, 7};
inline constexpr LabelGadget kBackgroundColour = {42, 8};
inline constexpr LabelGadget kTextColour = {43, 9};
// Captions stop following the gadget numbers here. Up to gadget 43 the caption is the gadget
// number less 34, but gadget 44 shows caption 13, not 10.
inline constexpr LabelGadget kPerPage = {44, 13};
inline constexpr LabelGadget kColumns = {45, 14};
inline constexpr LabelGadget kRows = {46, 15};
// Captions 10 to 12, left out above, belong to gadgets 97 to 99.
inline constexpr LabelGadget kPictureSize = {97, 10};
inline constexpr LabelGadget kThumbnailSize = {98, 11};
inline constexpr LabelGadget kPlacement = {99, 12};
}  // namespace label

// The upload tab's labels: each shows the picture of one upload caption (see upload_texts.h).
namespace upload_label {
inline constexpr LabelGadget kAddress = {141, 0};
inline constexpr LabelGadget kPublicAddress = {143, 1};
inline constexpr LabelGadget kKey = {145, 2};
inline constexpr LabelGadget kPassword = {147, 3};
}  // namespace upload_label
// The label gadgets of the tab "Design": each shows image::GermanDesignLabel(caption) or
// image::EnglishDesignLabel(caption) after the language.
namespace design_label {
inline constexpr LabelGadget kPageOptions = {gadget::kPageOptionsHeading, 1};
inline constexpr LabelGadget kPhotoDate = {gadget::kPhotoDateLabel, 2};
inline constexpr LabelGadget kPhotoDescription = {gadget::kPhotoDescriptionLabel, 3};
inline constexpr LabelGadget kOriginalLink = {gadget::kOriginalLinkLabel, 4};
}  // namespace design_label
// The label gadgets of the tab "Vorschau": each shows image::GermanPreviewLabel(caption) or
// image::EnglishPreviewLabel(caption) after the language.
namespace preview_label {
inline constexpr LabelGadget kDesktop = {gadget::kDesktopLookLabel, 1};
inline constexpr LabelGadget kPhone = {gadget::kPhoneLookLabel, 2};
inline constexpr LabelGadget kDoubleDensity = {gadget::kDoubleDensityLabel, 3};
}  // namespace preview_label
// The label gadgets of the tab "Programm-Einstellungen", each showing a settings caption.
namespace settings_label {
inline constexpr LabelGadget kRememberSettings = {gadget::kRememberSettingsLabel, 1};
inline constexpr LabelGadget kRememberList = {gadget::kRememberListLabel, 2};
inline constexpr LabelGadget kWorkers = {gadget::kWorkersLabel, 3};
inline constexpr LabelGadget kPictureQuality = {gadget::kPictureQualityLabel, 4};
inline constexpr LabelGadget kThumbnailQuality = {gadget::kThumbnailQualityLabel, 5};
}  // namespace settings_label

namespace font {
// The fonts lie between the last label picture, 78, and the first hover face, 88.
inline constexpr FontId kLabels = 82;
inline constexpr FontId kCredits = 83;
inline constexpr FontId kContact = 84;
}  // namespace font

}  // namespace app
