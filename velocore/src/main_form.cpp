#include "main_form.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <utility>

#include "browser_host.h"
#include "build_settings.h"
#include "command_line.h"
#include "download_saving.h"
#include "error_report.h"
#include "skin/main_form_skin.h"

TMainForm::TMainForm(QWebEngineProfile& profile, QStringList arguments, QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments)) {
  setObjectName(QStringLiteral("MainForm"));

  // The structure only: caption, sizes, margins and colours are the skin's.
  auto* layout = new QVBoxLayout(this);
  panel1_ = new QWidget(this);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  layout->addWidget(panel1_);

  panel2_ = new QWidget(this);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  auto* browserLayout = new QVBoxLayout(panel2_);
  browserLayout->setSpacing(0);
  layout->addWidget(panel2_, 1);

  chrome_ = new QWebEngineView(panel2_);
  chrome_->setObjectName(QStringLiteral("chrome"));
  chrome_->setPage(new QWebEnginePage(&profile, chrome_));
  BrowserHost::ConfigureView(*chrome_);
  browserLayout->addWidget(chrome_);

  FSkin = new TMainFormSkin(*this, *panel1_, *panel2_, [this] { Reload(); });

  // Downloads are saved where the user says, through the save dialog over this window.
  auto* saver = new TDownloadSaver(this, this);
  connect(&profile, &QWebEngineProfile::downloadRequested, saver,
          &TDownloadSaver::chromeGetDownloadHandler);

  chrome_->load(QUrl(BrowserHost::StartAddress()));
  RunReportingErrors([this] { FormCreate(); });
  // The page has the keyboard from the start.
  chrome_->setFocus();
}

// The page belongs to the view, so it goes before the profile that main() destroys next.
TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
  const std::optional<QString> address = CommandLine::ResolveStartAddress(
      QString::fromUtf8(BuildSettings::ServiceHost), arguments_);
  if (address) chrome_->page()->load(QUrl(*address));
}

void TMainForm::Reload() { chrome_->page()->triggerAction(QWebEnginePage::Reload); }
