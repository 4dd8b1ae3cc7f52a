// Painting cost of the design system: one full repaint of the gallery (every control in every state, light
// and dark), and each control class on its own, which must paint in under 1 ms.

#include "Gallery.h"

#include "design/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace qelo::design;

namespace {

constexpr double controlTargetMilliseconds = 1.0;

// Mean paint time of each control class, in milliseconds.
std::map<std::string, double> controlMeans;

// Builds the gallery on the first call and hands out the same window afterwards. It needs the
// QApplication to exist, and it is never deleted, so the widget pointers the benchmarks keep stay
// valid.
gallery::Gallery &galleryWindow()
{
    static auto *window = [] {
        auto *w = new gallery::Gallery;
        w->resize(w->sizeHint());
        w->show();
        QApplication::processEvents();
        // The states are set last, on a window already sized and shown.
        w->applyStates();
        return w;
    }();
    return *window;
}

// Clears the image first, so translucent parts do not build up from one paint to the next; that
// clearing is part of the time measured. DrawChildren alone leaves out the widget's own window
// background.
void paintInto(QWidget &widget, QImage &image)
{
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget.render(&painter, {}, {}, QWidget::DrawChildren);
}

void fullGalleryRepaint(benchmark::State &state)
{
    qputenv("QELO_COLOR_SCHEME", state.range(0) ? "dark" : "light");
    gallery::Gallery &window = galleryWindow();
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintInto(window, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(state.range(0) ? "dark" : "light");
}
BENCHMARK(fullGalleryRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One benchmark per control class, on the first instance the gallery holds.
void registerControls()
{
    std::map<std::string, QWidget *> first;
    for (QWidget *widget : galleryWindow().controls()) {
        const std::string name = widget->metaObject()->className();
        // A hidden or empty instance is passed over, and a later one of the same class can take
        // its place.
        if (!first.contains(name) && widget->isVisible() && !widget->size().isEmpty())
            first[name] = widget;
    }
    for (const auto &[name, widget] : first) {
        // The name and pointer are captured by value because the benchmark runs after this loop
        // and its map are gone.
        benchmark::RegisterBenchmark(("controlPaint/" + name).c_str(), [name, widget](benchmark::State &state) {
            QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
            double total = 0;
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                paintInto(*widget, image);
                total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                benchmark::DoNotOptimize(image.constBits());
            }
            // The library may call this several times with growing iteration counts; each call
            // overwrites the mean, so the last one stands. 30 ms over 100 paints gives 0.3.
            controlMeans[name] = total / double(state.iterations());
        })->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which loads its platform plugin when constructed; a
    // platform already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QELO_REDUCE_MOTION", "1");
    QApplication application(argc, argv);
    Theme::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    // Registration builds the gallery, so it follows the application and the fonts, and it must
    // precede the run to be part of it.
    registerControls();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool met = true;
    for (const auto &[name, milliseconds] : controlMeans) {
        // A mean of exactly 1 ms counts as missed. Controls left out by a filter have no entry and
        // are not judged.
        const bool fast = milliseconds < controlTargetMilliseconds;
        std::printf("%s: %.3f ms a paint (target under %.0f ms) %s\n", name.c_str(), milliseconds,
                    controlTargetMilliseconds, fast ? "ok" : "MISSED");
        met = met && fast;
    }
    return met ? 0 : 1;
}
