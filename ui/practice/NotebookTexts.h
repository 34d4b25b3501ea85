#pragma once
// The texts of the wrong-answer notebook, shared by the phone rows, the tablet
// cell and the screen's title. An absent stem shows as an empty text.

#include <string>

#include "model/TestInfo.h"

namespace NotebookTexts {

// "%d，%@": the question's number and its stem text.
std::string questionText(int number, const TestInfo& q);
// The subject's name for codes 1-9 ("" otherwise) followed by "错题本".
std::string title(int ntype);

}  // namespace NotebookTexts
