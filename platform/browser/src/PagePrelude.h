/*
 * Holds two JavaScript sources kept as C++ strings. kPagePrelude is a function expression that the
 * engine calls once per page with its native object, global object and element table. It installs
 * window, self, console, location, open, setTimeout/clearTimeout and document on the global
 * object, and routes each of them to native methods. It returns helpers the engine calls back into
 * later: runTimer looks up the stored callback by the id that setTimeout handed to
 * native.addTimer, and runClick resolves an element's onclick. kPageEval is a separate closure
 * that runs code through indirect eval, so that code sees only global names.
 */
#pragma once

// The script that builds a page's built-in objects. Called with the page's
// native object, the global object and the elements by id; returns the
// engine's handles (helpers for script values, timers, element clicks).

namespace browser_engine {

// Timer ids start at 1 and are removed before the callback runs, so a timer fires at most once.
// Elements are built on first getElementById and cached, so repeated lookups return the same
// object and an onclick set by script survives. A setter on location or location.href navigates
// through native instead of assigning a value. Because call and evalCode catch errors and return
// {ok, v} or {ok, e}, the engine can read a thrown value without an exception reaching it.
constexpr const char *kPagePrelude = R"JS(
(function (native, global, elementInfo) {
    'use strict';
    function hidden(object, key, value) {
        Object.defineProperty(object, key, {value: value, writable: true, enumerable: false, configurable: true});
    }
    function text(value) {
        try {
            return typeof value === 'object' && value !== null ? JSON.stringify(value) : String(value);
        } catch (e) {
            return String(value);
        }
    }
    hidden(global, 'window', global);
    hidden(global, 'self', global);

    var consoleObject = {};
    [['log', 2], ['info', 2], ['debug', 1], ['warn', 3], ['error', 4]].forEach(function (entry) {
        consoleObject[entry[0]] = function () {
            native.console(entry[1], Array.prototype.map.call(arguments, text).join(' '));
        };
    });
    hidden(global, 'console', consoleObject);

    var location = {};
    Object.defineProperty(location, 'href', {
        get: function () { return native.url(); },
        set: function (url) { native.navigate(String(url)); },
        enumerable: true
    });
    location.assign = function (url) { native.navigate(String(url)); };
    location.replace = location.assign;
    location.reload = function () { native.navigate(native.url()); };
    location.toString = function () { return native.url(); };
    Object.defineProperty(global, 'location', {
        get: function () { return location; },
        set: function (url) { native.navigate(String(url)); },
        enumerable: false,
        configurable: false
    });

    hidden(global, 'open', function (url, name) {
        native.openWindow(url === undefined ? '' : String(url), name === undefined ? '' : String(name));
        return null;
    });

    var timers = {};
    var nextTimer = 1;
    hidden(global, 'setTimeout', function (callback, delay) {
        var id = nextTimer++;
        timers[id] = {callback: callback, args: Array.prototype.slice.call(arguments, 2)};
        native.addTimer(id, Number(delay) || 0);
        return id;
    });
    hidden(global, 'clearTimeout', function (id) {
        if (timers[id]) {
            delete timers[id];
            native.removeTimer(id);
        }
    });

    var elements = {};
    function makeElement(info) {
        var element = {
            id: info.id,
            tagName: info.tag.toUpperCase(),
            value: info.value,
            onclick: null,
            getAttribute: function (name) {
                name = String(name).toLowerCase();
                return Object.prototype.hasOwnProperty.call(info.attributes, name) ? info.attributes[name] : null;
            },
            hasAttribute: function (name) {
                return Object.prototype.hasOwnProperty.call(info.attributes, String(name).toLowerCase());
            },
            focus: function () { native.elementAction(info.id, 'focus'); },
            blur: function () { native.elementAction(info.id, 'blur'); },
            click: function () { native.elementAction(info.id, 'click'); }
        };
        if (info.attributes.href !== undefined) {
            element.href = info.attributes.href;
        }
        return element;
    }
    function elementById(id) {
        id = String(id);
        if (!Object.prototype.hasOwnProperty.call(elementInfo, id)) {
            return null;
        }
        if (!elements[id]) {
            elements[id] = makeElement(elementInfo[id]);
        }
        return elements[id];
    }
    var documentObject = {getElementById: elementById};
    Object.defineProperty(documentObject, 'cookie', {
        get: function () { return native.cookie(); },
        set: function (line) { native.setCookie(String(line)); },
        enumerable: true
    });
    hidden(global, 'document', documentObject);

    return {
        define: function (object, key, value, readOnly, dontEnum, dontDelete) {
            try {
                Object.defineProperty(object, key,
                    {value: value, writable: !readOnly, enumerable: !dontEnum, configurable: !dontDelete});
                return true;
            } catch (e) {
                return false;
            }
        },
        isArrayBuffer: function (value) { return value instanceof ArrayBuffer; },
        keys: function (object) { return Object.keys(object); },
        call: function (callee, self, args) {
            try {
                return {ok: true, v: callee.apply(self, args)};
            } catch (e) {
                return {ok: false, e: e};
            }
        },
        makeFunction: function (id, name) {
            var callee = function () {
                return native.callHandler(id, this, Array.prototype.slice.call(arguments));
            };
            try {
                Object.defineProperty(callee, 'name', {value: name});
            } catch (e) {
            }
            return callee;
        },
        // Runs a timer's function; a timer given as code returns the code,
        // which the engine runs at the global level.
        runTimer: function (id) {
            var timer = timers[id];
            if (!timer) {
                return undefined;
            }
            delete timers[id];
            if (typeof timer.callback !== 'function') {
                return String(timer.callback);
            }
            timer.callback.apply(global, timer.args);
            return undefined;
        },
        // The element's click handler: a function set on it, else its onclick
        // attribute. false when the handler asks to keep the default action away.
        runClick: function (id) {
            var element = elementById(id);
            if (!element) {
                return true;
            }
            if (typeof element.onclick === 'function') {
                return element.onclick.call(element) !== false;
            }
            var code = elementInfo[id].attributes.onclick;
            if (code !== undefined) {
                return (new Function(code)).call(element) !== false;
            }
            return true;
        }
    };
})
)JS";

// Runs page code at the global level. Kept apart from the prelude: code run
// by eval sees the names around the helper, so these have none a page uses.
constexpr const char *kPageEval = R"JS(
(function () {
    return {
        run: function (__yqCode) {
            return (0, eval)(__yqCode);
        },
        evalCode: function (__yqCode) {
            try {
                return {ok: true, v: (0, eval)(__yqCode)};
            } catch (__yqError) {
                return {ok: false, e: __yqError};
            }
        }
    };
})()
)JS";

} // namespace browser_engine
