#pragma once
// The graph code's own maker of the controller's graph side (Graficos.h), for
// the direct link and for the module.

class Graficos;
class VisualizerApp;

Graficos* Novos_Graficos(VisualizerApp& app);
