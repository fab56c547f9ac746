#include "platform/gui/PromptService.h"

#include "platform/gui/DialogPromptService.h"

namespace {

TPromptServicePtr& InstalledService() {
    static TPromptServicePtr service = std::make_shared<TDialogPromptService>();
    return service;
}

} // namespace

TPromptServicePtr Prompts() {
    return InstalledService();
}

TPromptServicePtr SetPrompts(TPromptServicePtr service) {
    if (!service)
        service = std::make_shared<TDialogPromptService>();
    TPromptServicePtr previous = InstalledService();
    InstalledService() = std::move(service);
    return previous;
}
