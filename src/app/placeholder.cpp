// Keeps the app library non-empty before the main form's unit exists.
namespace pointrix_app_placeholder { int unused = 0; }
