// A window of the main form's shape with the skin installed: Panel1 over Panel2, and a
// plain widget where the browser goes.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include "skin/main_form_skin.h"

class TSkinTestForm : public QWidget {
 public:
  TSkinTestForm() {
    setObjectName(QStringLiteral("MainForm"));
    auto* layout = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(80);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* inner = new QVBoxLayout(Panel2);
    Chrome = new QWidget(Panel2);
    Chrome->setObjectName(QStringLiteral("chrome"));
    Chrome->setStyleSheet(QStringLiteral("background: white"));
    Chrome->setAttribute(Qt::WA_StyledBackground);
    Chrome->setFocusPolicy(Qt::StrongFocus);
    inner->addWidget(Chrome);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2);
    Skin = new TMainFormSkin(*this, *Panel1, *Panel2, [this] { ++Reloads; });
  }

  QWidget* Panel1;
  QWidget* Panel2;
  QWidget* Chrome;
  TMainFormSkin* Skin;
  int Reloads = 0;
};
