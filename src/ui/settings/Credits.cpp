/*
 * Supplies the About page's credits, the program's licence line and the text for the build's
 * revision. The list is built anew on every call, so its lines follow the translation installed at
 * that moment. An entry pairs the line to show with the names of the libraries it covers.
 */
#include "ui/settings/Credits.h"

#include <QCoreApplication>

extern "C" {
#include <libavformat/avformat.h>
}

namespace qelo::ui::settings {

namespace {

// Free functions have no tr of their own, so the context is named here. Under a different name the
// lookup would find no translation and return the source text.
QString tr(const char *text)
{
    return QCoreApplication::translate("qelo::ui::settings::AboutSettings", text);
}

} // namespace

// FFmpeg's licence is put in after translation, so a translated line has to keep its %1. A library
// that reports "LGPL version 2.1 or later" gives "FFmpeg（LGPL version 2.1 or later）".
QList<Credit> credits()
{
    using namespace Qt::StringLiterals;
    // The names stay as their authors write them; only the punctuation around them follows the language.
    return {
        {tr("Qwen3、Qwen3-ASR — Alibaba Cloud Qwen（Apache 2.0）"), {}},
        {tr("whisper.cpp、llama.cpp、ggml — ggml authors（MIT）"),
         {u"libwhisper"_s, u"libllama"_s, u"libmtmd"_s, u"libggml*"_s}},
        {tr("Whisper — OpenAI（MIT）"), {}},
        {tr("Parakeet TDT-CTC 0.6B ja — NVIDIA（CC BY 4.0）"), {}},
        {tr("pyannote segmentation 3.0 — pyannote（MIT）"), {}},
        {tr("3D-Speaker CAM++ — Alibaba DAMO Academy（Apache 2.0）"), {}},
        {tr("ONNX Runtime — Microsoft（MIT）"), {u"libonnxruntime"_s}},
        {tr("FFTW — Matteo Frigo、Steven G. Johnson（GPL 2.0 或更新版本）"), {u"libfftw3f"_s, u"libfftw3f_threads"_s}},
        {tr("OpenCC（Apache 2.0）"), {u"libopencc"_s}},
        {tr("CLD2 — Google（Apache 2.0）"), {u"libcld2"_s}},
        {tr("FFmpeg（%1）").arg(QString::fromUtf8(avformat_license())),
         {u"libavformat"_s, u"libavcodec"_s, u"libavutil"_s, u"libswresample"_s, u"libswscale"_s}},
        {tr("libsndfile — Erik de Castro Lopo（LGPL 2.1 或更新版本）"), {u"libsndfile"_s}},
        {tr("PulseAudio 用戶端程式庫（LGPL 2.1 或更新版本）"), {u"libpulse"_s}},
        {tr("Qt — The Qt Company（LGPL 3.0）"), {u"libQt6*"_s}},
        {tr("SQLite — D. Richard Hipp（公有領域）"), {u"libsqlite3"_s}},
        {tr("FreeType — The FreeType Project（FreeType License）"), {u"libfreetype"_s}},
        {tr("Xlib、XInput、XTest — X.Org Foundation（MIT）"), {u"libX11"_s, u"libXi"_s, u"libXtst"_s, u"libXext"_s}},
        {tr("Wayland 用戶端程式庫（MIT）"), {u"libwayland-client"_s}},
        {tr("libglvnd（MIT）"), {u"libGLX"_s, u"libOpenGL"_s}},
        {tr("GNU C 程式庫（LGPL 2.1 或更新版本）"), {u"libc"_s, u"libm"_s, u"ld-linux*"_s}},
        {tr("GCC 執行期程式庫 — Free Software Foundation（GPL 3.0，附 GCC 執行期例外）"),
         {u"libstdc++"_s, u"libgcc_s"_s, u"libgomp"_s}},
        {tr("Lucide（ISC）"), {}},
        {tr("Barlow — Jeremy Tribby（SIL OFL 1.1）"), {}},
    };
}

QString programLicence()
{
    return tr("QELO 以 GNU GPL 3.0 或更新版本授權發佈。");
}

QString buildText(const QString &identifier)
{
    return identifier.isEmpty() ? tr("未經版本控制建置") : identifier;
}

} // namespace qelo::ui::settings
