/*
 * Gives the landing buttons the first built-in demo's document and the tutorial page.
 */
#include "app/home_samples.h"

#include "services/built_in_demos.h"
#include "services/ui/beginner_tutorial_page.h"

namespace qv {

std::optional<QString> firstSampleDocument()
{
    const std::vector<DemoPipeline> &demos = builtInDemos();
    // front() on an empty vector is undefined, so the check comes first.
    if (demos.empty())
        return std::nullopt;
    return demos.front().document;
}

QWidget *newBeginnerTutorialPage(const ScreenLinks &links)
{
    return new BeginnerTutorialPage(beginnerTutorialMarkdown(), links);
}

} // namespace qv
