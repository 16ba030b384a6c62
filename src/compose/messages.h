#pragma once

namespace tessaly::compose {

// What composing tells the user, in the window's message boxes and on the command line's stderr alike: each text is
// written here once, below every face that shows it.

// A photo under half its slot's width or height is not placed.
inline constexpr char kTooSmallMessage[] = "최소사이즈보다 작은 이미지 입니다.";
// The order needs a photo in every slot: nothing is flattened or sent before.
inline constexpr char kFinishEditingMessage[] = "주문전에 편집을 완료하세요";
// Trimming needs a selected slot, and a photo in it.
inline constexpr char kNoSlotSelectedMessage[] = "편집할 이미지를 선택해주세요";
inline constexpr char kEmptySlotMessage[] = "이미지를 적용하신 후 다시 시도하세요";
// A photo chosen before any layout.
inline constexpr char kChooseLayoutFirstMessage[] = "분할사진 종류를 선택해주세요";

// Saved compositions and the autosave.
inline constexpr char kDocumentDamagedMessage[] = "작업 파일이 손상되었거나 올바른 형식이 아니어서 열 수 없습니다.";
inline constexpr char kDocumentNewerMessage[] =
    "이 작업 파일은 더 새로운 버전의 프로그램에서 저장되어 열 수 없습니다. 프로그램을 업데이트하세요.";
// Followed by one line per photo that could not be brought back.
inline constexpr char kPhotosNotRestoredMessage[] =
    "다음 사진은 옮겨졌거나 바뀌었거나 지워져서 불러오지 못했습니다. 해당 칸은 비워 두었습니다.";

}  // namespace tessaly::compose
