/*
 * Makes the notebook's texts: a question's numbered stem, and a subject title from the index 1 to
 * 9.
 */
#include "ui/practice/NotebookTexts.h"

namespace NotebookTexts {

std::string questionText(int number, const TestInfo& q) {
    std::string stem;
    if (q.title && q.title->text) stem = *q.title->text;
    return std::to_string(number) + "，" + stem;
}

std::string title(int ntype) {
    static const char* const kSubjects[] = {"语文", "数学", "英语", "物理", "化学", "生物", "地理", "历史", "政治"};
    // ntype 3 picks kSubjects[2]; 0 or 10 leaves only "错题本".
    const std::string subject = ntype >= 1 && ntype <= 9 ? kSubjects[ntype - 1] : "";
    return subject + "错题本";
}

}  // namespace NotebookTexts
