/*
 * Declares the Qt Test slots that exercise printing and the preview window; the framework finds
 * them through the meta-object and runs the tests in declaration order.
 */
#pragma once

#include <QObject>

// Print from the running program, and the preview window driven the way a person would.
class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    // Reserved name: Qt Test calls it after each test function and each data row, even a failed
    // one.
    void cleanup();
    void printHandsOverDisplayedLines();
    void pageKeepsItsFontAcrossStyles();
    void printAgainRefreshesOlderPreview();
    void longTextShowsCutNote();
    // Fills the rows for the slot of the same name without _data, so rename the two together.
    void printDialogProposesDocumentName_data();
    void printDialogProposesDocumentName();
    void cancelOpensNoPreview();
    void prepareErrorIsReported();
    void navigation();
    void zoom();
    void splitPanesKeepTheirOwnPageAndZoom();
    void findMarksLines();
    void escClosesAndStateIsRemembered();
    void closedMinimisedNextOpensNormal();
    void keyboardCommands_data();
    void keyboardCommands();
    void tabReachesEveryControl();
    void contextMenuCopiesPage();
    void saveAsksBeforeOverwriting();
    void saveWithoutNameIsAnError();
    void printDialogPrintsToFile();
    void sendIsDisabled();
};
