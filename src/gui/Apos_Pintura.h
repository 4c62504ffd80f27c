#pragma once
// What a window needs soon but not to be seen first (its hidden tabs) is made
// once the window is on the screen: the action runs once, queued after the
// window's first paint, so that paint is not delayed by it.

#include <functional>

class QWidget;

// The action is dropped if the window goes before its first paint.
void Apos_Primeira_Pintura(QWidget* janela, std::function<void()> acao);
