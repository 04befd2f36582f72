// The colour corrections dialog towards the main window: its button, its values and request
// flags (which the frame pipeline reads on every frame), its stored values, and the motion
// detector's new reference after a colour change.
#include "app/form1.h"

#include "app/colour_dialog.h"

namespace pixmora {

void TForm1::setColourDialog(Tcolorcorrectionsform* dialog) {
    colorcorrectionsform = dialog;
    if (dialog) {
        // A colour change is not motion: the next frame becomes the detector's reference.
        connect(dialog, &Tcolorcorrectionsform::motioninitRequested, this,
                [this] { m_pipeline.motioninit = true; });
    }
}

void TForm1::settingsbtnClick() {
    if (colorcorrectionsform) {
        colorcorrectionsform->ShowBeside(this);
    }
}

const ColourSettings& TForm1::colourSettings() const {
    return colorcorrectionsform ? colorcorrectionsform->settings() : m_neutralColour;
}

ColourRequests& TForm1::colourRequests() {
    return colorcorrectionsform ? colorcorrectionsform->requests() : m_noColourRequests;
}

void TForm1::LoadColorSettings() {
    if (colorcorrectionsform) {
        colorcorrectionsform->LoadColorSettings(IniSettings1);
    }
}

void TForm1::SaveColorSettings() {
    if (colorcorrectionsform) {
        colorcorrectionsform->SaveColorSettings(IniSettings1);
    }
}

} // namespace pixmora
