/*
 * Builds the Models page, with rows for speech models, language models and the speaker model, from
 * the current state of the services. Change signals lead to scheduleRebuild, which waits for the
 * event loop and then calls refresh. That compares a text signature of the facts with the one from
 * the last build: if equal, only progress bars move, otherwise rebuild clears and remakes the
 * rows. Clicks act on a service or setting and leave the rows alone; the new look comes back
 * through the signals. A small adapter carries out the steps of deleteSpeechModel on the services.
 */
#include "ui/settings/ModelSettings.h"

#include "app/AppSettings.h"
#include "llm/LLMService.h"
#include "llm/LocalModelProvider.h"
#include "services/AppServices.h"
#include "speech/SpeakerDiarizer.h"
#include "speech/WhisperEngine.h"
#include "speech/WhisperModelManager.h"
#include "design/AlertDialog.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "ui/settings/PageLabels.h"
#include "ui/settings/PageLayout.h"

#include <QMenu>
#include <QTimer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

using namespace design;

void ServicesSpeechModelDeletion::clearSelection()
{
    // Stores an empty optional, which equals no model id, so no speech row counts as selected
    // until a model is stored again.
    m_services.settings().setWhisperModel(std::nullopt);
}

void ServicesSpeechModelDeletion::unloadWhisper()
{
    m_services.whisper().unloadModel();
}

bool ServicesSpeechModelDeletion::specialistHolds(const QString &source) const
{
    // Both kind and text have to match, because text depends on the kind: a ready state carries
    // the model's source here, while a failed one carries the message that the speech row shows.
    // While the specialist is still loading, the answer is false.
    const speech::LoadState state = m_services.specialistSpeech().loadState();
    return state.kind == speech::LoadState::Kind::ready && state.text == source;
}

void ServicesSpeechModelDeletion::unloadSpecialist()
{
    m_services.specialistSpeech().unloadModel();
}

void ServicesSpeechModelDeletion::deleteLocalModel(const QString &source)
{
    m_services.localSpeech().deleteModel(source);
}

void ServicesSpeechModelDeletion::deleteWhisperModel(const QString &source)
{
    m_services.models().deleteModel(source);
}

void ServicesSpeechModelDeletion::restoreSpeechModel()
{
    m_services.restoreSpeechModel();
}

namespace {

QelButton *rowButton(const QString &text, const char *name)
{
    // Made without a parent; the row that lays the button out takes it over. The name is read as
    // Latin-1, so pass a plain ASCII literal.
    auto *button = new QelButton(text, ButtonKind::secondary, QelSize::md);
    button->setObjectName(QLatin1StringView(name));
    return button;
}

Tag *inUseLabel()
{
    // A free function has no tr() of its own, so the translation context of ModelSettings is
    // spelled out here.
    auto *tag = new Tag(QCoreApplication::translate("qelo::ui::settings::ModelSettings", "使用中"), Tag::Tone::blue, true);
    tag->setObjectName(u"inUse"_s);
    return tag;
}

QWidget *busyRow(const QString &text)
{
    // An empty text gives the dots alone, as in the speaker model row; the speech row passes a
    // caption to stand beside them.
    auto *dots = new BusyDots(5);
    if (text.isEmpty())
        return dots;
    return parts::row({dots, parts::detailText(text)}, 8);
}

RoleLabel *boxedError(const QString &text, int width)
{
    auto *label = parts::errorText(text);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for two lines plus 8 pixels: with a line spacing of 18 the limit is 44. A long failure
    // message therefore cannot stretch its row.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 8);
    return label;
}

} // namespace

ModelSettings::ModelSettings(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_menu(new QMenu(this))
{
    // Kept in a function member, which menuSlot calls before a delete. Only a true result lets the
    // delete run, and an empty function means nothing is deleted.
    confirmDelete = [](const QString &title, QWidget *parent) {
        return confirmDestructive(parent, tr("刪除「%1」？").arg(title), tr("模型檔案會從這部電腦移除，之後可以再下載。"),
                                  tr("刪除"));
    };
    auto *layout = parts::column(this);
    parts::addPageHeader(layout, new SectionHeader(tr("模型")));
    // The rows get a container of their own, so rebuild can clear its layout without touching the
    // page header above or the folder link below.
    auto *rows = new QWidget(this);
    m_rows = parts::column(rows);
    layout->addWidget(rows);
    auto *folder = new LinkButton(tr("在檔案管理員中顯示"), true, 15);
    folder->setObjectName(u"showModelsFolder"_s);
    connect(folder, &QAbstractButton::clicked, this, [this] {
        // The opener may be empty, and then the click does nothing. The folder is read at the time
        // of the click.
        if (m_environment.openUrl)
            m_environment.openUrl(QUrl::fromLocalFile(m_environment.modelsFolder));
    });
    layout->addSpacing(20);
    layout->addWidget(folder, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // The pointer is used without a check, so the environment must carry services. The handlers
    // made for the rows keep references into them, so the services must also outlive this page.
    services::AppServices &services = *m_environment.services;
    app::AppSettings &settings = services.settings();
    // One slot serves all the signals below. None of them carries its value along: refresh reads
    // the state again, so it does not matter which signal came first or how many came.
    const auto later = [this] { scheduleRebuild(); };
    connect(&services, &services::AppServices::speechStateChanged, this, later);
    connect(&settings, &app::AppSettings::whisperModelChanged, this, later);
    connect(&settings, &app::AppSettings::llmBackendChanged, this, later);
    connect(&settings, &app::AppSettings::localModelChanged, this, later);
    // The general and the specialist engine share one class, so the same four signals are
    // connected for both.
    for (speech::LocalSpeechEngine *engine : {&services.localSpeech(), &services.specialistSpeech()}) {
        connect(engine, &speech::LocalSpeechEngine::downloadingChanged, this, later);
        connect(engine, &speech::LocalSpeechEngine::downloadedReposChanged, this, later);
        connect(engine, &speech::LocalSpeechEngine::lastErrorChanged, this, later);
        connect(engine, &speech::LocalSpeechEngine::loadStateChanged, this, later);
    }
    connect(&services.models(), &speech::WhisperModelManager::downloadedChanged, this, later);
    connect(&services.models(), &speech::WhisperModelManager::downloadingChanged, this, later);
    connect(&services.models(), &speech::WhisperModelManager::lastErrorChanged, this, later);
    connect(&services.whisper(), &speech::WhisperEngine::loadStateChanged, this, later);
    connect(&services.localModels(), &llm::LocalModelProvider::downloadingChanged, this, later);
    connect(&services.localModels(), &llm::LocalModelProvider::downloadedIDsChanged, this, later);
    connect(&services.localModels(), &llm::LocalModelProvider::lastErrorChanged, this, later);
    connect(&services.diarizer(), &speech::SpeakerDiarizer::stateChanged, this, later);
    // The first build is direct, so the page has rows before the event loop runs. It also stores
    // the signature that later refreshes compare with.
    rebuild();
}

void ModelSettings::scheduleRebuild()
{
    // A burst of changes (progress, state, list) makes the rows once; a row is never remade under its own click.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // A zero timer fires once control is back in the event loop, after the handler that caused the
    // change has returned. With this as context, it does not fire on a page already destroyed. The
    // flag is cleared before refresh, so a change raised during refresh can schedule another turn.
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        refresh();
    });
}

void ModelSettings::refresh()
{
    // A download going from 0.30 to 0.31 leaves the signature equal, so just its bar moves. When
    // the download ends, its progress flag turns from 1 to 0, the strings differ and the rows are
    // remade.
    if (rowsSignature() == m_signature)
        updateProgress();
    else
        rebuild();
}

// Collects the facts that decide which widgets and texts the rows have. Progress goes in as
// present or absent, not as a fraction; otherwise each step would remake the rows and replace the
// cancel button the user is reaching for. A new fact shown in a row must be added here too, or a
// change in it will leave the old rows standing.
QString ModelSettings::rowsSignature() const
{
    services::AppServices &services = *m_environment.services;
    const app::AppSettings &settings = services.settings();
    QStringList facts;
    for (const speech::SpeechModelInfo &model : speech::speechModelCatalog()) {
        facts << model.id << QString::number(services.isModelDownloaded(model))
              << QString::number(settings.whisperModel() == model.id)
              << QString::number(services.downloadProgress(model).has_value())
              << services.downloadFailure(model).value_or(QString());
    }
    // The text is included with the kind because a failed state shows it: a second failure with
    // another message must remake the row.
    const speech::LoadState load = services.speechState();
    facts << QString::number(int(load.kind)) << load.text;
    llm::LocalModelProvider &provider = services.localModels();
    const QMap<QString, double> downloading = provider.downloading();
    // The same list that rebuild walks. A legacy model that is deleted drops out of it, which
    // removes its four entries from the signature and so forces a rebuild.
    for (const llm::CatalogModel &model : languageModelList(provider.downloadedIDs())) {
        facts << model.id << QString::number(downloading.contains(model.id))
              << QString::number(provider.downloadedIDs().contains(model.id))
              << QString::number(languageModelInUse(model.id));
    }
    facts << provider.lastError();
    const speech::SpeakerDiarizer::State diarizer = services.diarizer().state();
    facts << QString::number(int(diarizer.kind)) << diarizer.message;
    return facts.join(u'\n');
}

void ModelSettings::updateProgress()
{
    services::AppServices &services = *m_environment.services;
    const auto move = [this](const QString &id, double fraction) {
        // The bar is found by the object name given when its row was built; findChild also
        // searches nested widgets. An id without a bar is passed over.
        if (auto *bar = findChild<ProgressBar *>(u"progress:"_s + id))
            bar->setFraction(fraction);
    };
    // Speech and language bars share the "progress:" prefix, so an id has to be unique across both
    // catalogs for its fraction to reach the right bar.
    for (const speech::SpeechModelInfo &model : speech::speechModelCatalog()) {
        if (const std::optional<double> progress = services.downloadProgress(model))
            move(model.id, *progress);
    }
    const QMap<QString, double> downloading = services.localModels().downloading();
    for (auto entry = downloading.cbegin(); entry != downloading.cend(); ++entry)
        move(entry.key(), entry.value());
}

bool ModelSettings::languageModelInUse(const QString &id) const
{
    // "使用中" names the model that really answers, never a stored choice that cannot run here.
    const std::shared_ptr<llm::LLMProvider> active = m_environment.services->llm().activeProvider();
    // Casting a null pointer gives null, so having no active provider counts as not in use, just
    // like a provider of another class. The shared pointer above keeps the provider alive while
    // its id is compared.
    const auto *local = dynamic_cast<const llm::LocalModelHandle *>(active.get());
    return local && local->id() == id;
}

void ModelSettings::rebuild()
{
    // Stored before the rows are made from the same state, so the next refresh compares against
    // what is on the page.
    m_signature = rowsSignature();
    parts::clearLayout(m_rows);
    services::AppServices &services = *m_environment.services;

    m_rows->addWidget(new GroupLabel(tr("語音辨識")));
    for (const speech::SpeechModelInfo &model : speech::speechModelCatalog()) {
        m_rows->addWidget(speechRow(model));
        m_rows->addWidget(new Hairline);
    }

    // There is no language model built into this desktop, so only the downloadable ones are listed.
    m_rows->addWidget(new GroupLabel(tr("語言模型")));
    for (const llm::CatalogModel &model : languageModelList(services.localModels().downloadedIDs()))
        m_rows->addWidget(languageRow(model));
    if (const QString error = services.localModels().lastError(); !error.isEmpty()) {
        auto *text = parts::errorText(error);
        text->setObjectName(u"languageModelError"_s);
        text->setContentsMargins(0, 8, 0, 0);
        m_rows->addWidget(text);
    }

    m_rows->addWidget(new GroupLabel(tr("說話者分辨")));
    m_rows->addWidget(diarizerRow());
    // New rows show at once, not on a later turn of the event loop: the page is never drawn without them.
    for (QWidget *row : m_rows->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        row->setVisible(true);
}

QWidget *ModelSettings::menuSlot(const QString &title, std::function<void()> onDelete)
{
    // Without a delete action the slot is a blank of the same 32 by 32 size as the button, so the
    // controls of all rows end at the same place.
    if (!onDelete) {
        auto *empty = new QWidget;
        empty->setFixedSize(32, 32);
        return empty;
    }
    auto *more = new IconButton(Icon::more, tr("更多"), ButtonKind::quiet, QelSize::sm);
    more->setObjectName(u"more"_s);
    more->setFixedSize(32, 32);
    // The menu belongs to the page, so remaking the rows never deletes it while it is open.
    connect(more, &QAbstractButton::clicked, this, [this, more, title, onDelete = std::move(onDelete)] {
        // One menu serves all rows, so it is emptied and filled for the row just clicked. Clearing
        // deletes the action it owned, and the earlier row's handler goes with it.
        m_menu->clear();
        QAction *remove = m_menu->addAction(tr("刪除模型"));
        // The handler holds its own copies of the title and the delete function and is tied to the
        // page. It therefore still works if the row is remade while the menu or the confirmation
        // is open.
        connect(remove, &QAction::triggered, this, [this, title, onDelete] {
            if (confirmDelete && confirmDelete(title, this))
                onDelete();
        });
        // popup returns at once, and the choice arrives later through triggered. The point is the
        // button's lower left corner: with a height of 32 it is (0, 32) in the button, then mapped
        // to the screen.
        m_menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    return more;
}

QWidget *ModelSettings::speechRow(const speech::SpeechModelInfo &model)
{
    services::AppServices &services = *m_environment.services;
    const app::AppSettings &appSettings = services.settings();
    const bool local = model.engine == speech::SpeechEngineKind::local;
    const bool selected = appSettings.whisperModel() == model.id;
    const std::optional<double> progress = services.downloadProgress(model);
    // The qualified name is needed because a plain speechRow would find this method first. The
    // free function picks the control and the menu; the rest of the method turns that answer into
    // widgets.
    const SpeechRow state = ui::settings::speechRow({.downloaded = services.isModelDownloaded(model),
                                       .selected = selected,
                                       .reserved = model.onlyFor.has_value(),
                                       .progress = progress});

    auto *row = new QWidget;
    row->setObjectName(u"speech:"_s + model.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QList<QWidget *> titleLine{parts::titleText(model.title)};
    if (model.recommended)
        titleLine << new Tag(tr("建議"), Tag::Tone::muted, false);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    for (QWidget *widget : titleLine)
        title->addWidget(widget);
    title->addStretch(1);
    texts->addLayout(title);
    texts->addWidget(parts::detailText(speechModelDetail(model.note, model.sizeMB)));
    // Shown whatever control the row has, so a failed download keeps its message beside the button
    // that starts it again.
    if (const std::optional<QString> failure = services.downloadFailure(model)) {
        auto *error = parts::errorText(*failure);
        error->setObjectName(u"downloadError"_s);
        texts->addWidget(error);
    }
    if (progress) {
        auto *bar = new ProgressBar;
        // updateProgress looks for exactly this name; if the two differ, the bar stays at the
        // fraction it was built with.
        bar->setObjectName(u"progress:"_s + model.id);
        bar->setFraction(*progress);
        bar->setFixedWidth(220);
        texts->addSpacing(4);
        texts->addWidget(bar);
    }
    layout->addLayout(texts, 1);

    // The cases below cover every listed control and load view, so this null is replaced before
    // the pointer goes into the row.
    QWidget *control = nullptr;
    switch (state.control) {
    case SpeechRowControl::cancel: {
        auto *cancel = rowButton(tr("取消"), "cancel");
        // The model is captured by copy because the click comes long after this method has
        // returned. The cancel goes to the engine or the manager, depending on which kind of model
        // this is.
        connect(cancel, &QAbstractButton::clicked, this, [&services, model, local] {
            if (local)
                services.localSpeech().cancelDownload(model.source);
            else
                services.models().cancelDownload(model.source);
        });
        control = cancel;
        break;
    }
    case SpeechRowControl::download: {
        auto *download = rowButton(tr("下載"), "download");
        connect(download, &QAbstractButton::clicked, this, [&services, model] { services.downloadModel(model); });
        control = download;
        break;
    }
    case SpeechRowControl::autoUse: control = new Tag(tr("自動使用"), Tag::Tone::muted, true); break;
    case SpeechRowControl::loadState: {
        // This is one state for speech as a whole, not one per model. Only a row that is selected,
        // downloaded and not reserved gets here, so it is read as the state of this model.
        const speech::LoadState load = services.speechState();
        switch (loadStateView(load)) {
        case LoadStateView::loading: control = busyRow(tr("載入中")); break;
        case LoadStateView::inUse: control = inUseLabel(); break;
        case LoadStateView::failed: control = boxedError(load.text, 160); break;
        case LoadStateView::notLoaded: control = new Tag(tr("未載入"), Tag::Tone::muted, true); break;
        }
        break;
    }
    case SpeechRowControl::use: {
        auto *use = rowButton(tr("使用"), "use");
        connect(use, &QAbstractButton::clicked, this, [&services, model] {
            // The choice is stored first, so that restoreSpeechModel runs with the new model
            // already in the settings.
            services.settings().setWhisperModel(model.id);
            services.restoreSpeechModel();
        });
        control = use;
        break;
    }
    }
    // Left empty unless the row has a menu, which tells menuSlot to put in the blank.
    std::function<void()> remove;
    if (state.menu) {
        // selected is the value from when the row was built. Since it is part of the signature,
        // choosing another model remakes the row with a new copy. The adapter lives only for this
        // call, which is enough because deleteSpeechModel does not keep it.
        remove = [&services, model, local, selected] {
            ServicesSpeechModelDeletion steps(services);
            deleteSpeechModel(steps, local, model.source, selected);
        };
    }
    layout->addWidget(parts::row({control, menuSlot(model.title, std::move(remove))}, 8), 0, Qt::AlignVCenter);
    return row;
}

QWidget *ModelSettings::languageRow(const llm::CatalogModel &model)
{
    services::AppServices &services = *m_environment.services;
    llm::LocalModelProvider &provider = services.localModels();
    // A copy of the map, so the check for this id and the fraction read further down come from the
    // same moment.
    const QMap<QString, double> downloading = provider.downloading();
    const LanguageModelRow state = languageModelRow(downloading.contains(model.id),
                                                    provider.downloadedIDs().contains(model.id),
                                                    languageModelInUse(model.id));
    QWidget *control = nullptr;
    switch (state.control) {
    case LanguageModelControl::progress: {
        auto *bar = new ProgressBar;
        bar->setObjectName(u"progress:"_s + model.id);
        // The id is known to be in the map here, since the progress control is chosen only when it
        // is.
        bar->setFraction(downloading.value(model.id));
        bar->setFixedWidth(120);
        auto *cancel = rowButton(tr("取消"), "cancel");
        connect(cancel, &QAbstractButton::clicked, this, [&provider, id = model.id] { provider.cancelDownload(id); });
        control = parts::row({bar, cancel}, 8);
        break;
    }
    case LanguageModelControl::inUse: control = inUseLabel(); break;
    case LanguageModelControl::use: {
        auto *use = rowButton(tr("使用"), "use");
        // Two settings make the choice: which local model, and that the backend is the local one.
        // Storing the id alone would leave another backend selected.
        connect(use, &QAbstractButton::clicked, this, [&services, id = model.id] {
            services.settings().setLocalModel(id);
            services.settings().setLlmBackend(app::LLMBackend::localModel);
        });
        control = use;
        break;
    }
    case LanguageModelControl::download: {
        auto *download = rowButton(tr("下載"), "download");
        // The model is chosen the moment its download starts.
        connect(download, &QAbstractButton::clicked, this, [&services, id = model.id] {
            // These calls can raise several change signals within one click; the pending flag in
            // scheduleRebuild folds them into a single refresh.
            services.settings().setLocalModel(id);
            services.settings().setLlmBackend(app::LLMBackend::localModel);
            services.localModels().startDownload(id);
        });
        control = download;
        break;
    }
    }
    std::function<void()> remove;
    // The menu flag is set only for a model that is on disk and not downloading, so delete is not
    // offered while a download runs.
    if (state.menu)
        remove = [&provider, id = model.id] { provider.deleteModel(id); };
    auto *row = new SettingRow(model.title, parts::row({control, menuSlot(model.title, std::move(remove))}, 8));
    row->setObjectName(u"language:"_s + model.id);
    row->setTag(model.recommended ? std::optional<QString>(tr("建議")) : std::nullopt);
    row->setDetail(languageModelDetail(model.note, model.sizeGB));
    return row;
}

QWidget *ModelSettings::diarizerRow()
{
    speech::SpeakerDiarizer &diarizer = m_environment.services->diarizer();
    // A copy, so that the control, its message and the delete menu are all based on the same
    // state.
    const speech::SpeakerDiarizer::State state = diarizer.state();
    QWidget *control = nullptr;
    // Preparing shows dots without a percentage, and a failure shows its message in a box 200
    // pixels wide.
    switch (diarizerControl(state.kind)) {
    case DiarizerControl::download: {
        auto *download = rowButton(tr("下載"), "download");
        connect(download, &QAbstractButton::clicked, this, [&diarizer] { diarizer.prepare(); });
        control = download;
        break;
    }
    case DiarizerControl::busy: control = busyRow({}); break;
    case DiarizerControl::downloaded: control = new Tag(tr("已下載"), Tag::Tone::muted, true); break;
    case DiarizerControl::failed: control = boxedError(state.message, 200); break;
    }
    std::function<void()> remove;
    // Ready is the one kind shown as downloaded, so the delete menu appears together with that
    // tag.
    if (state.kind == speech::SpeakerDiarizer::State::Kind::ready)
        remove = [&diarizer] { diarizer.deleteModels(); };
    auto *row = new SettingRow(u"Pyannote"_s, parts::row({control, menuSlot(u"Pyannote"_s, std::move(remove))}, 8));
    row->setObjectName(u"diarizer"_s);
    // The size is given in megabytes, so it goes through the speech model format and reads like
    // the rows above.
    row->setDetail(speechModelDetail(tr("分辨錄音中不同的說話者"), speech::SpeakerDiarizer::downloadSizeMB));
    return row;
}

} // namespace qelo::ui::settings
